// Where the two screens put their texts: the one home of the layout, from
// which the least terminal that shows it whole follows.
#pragma once

#include <algorithm>

#include "console/console_services.h"
#include "console/terminal/terminal_session.h"

namespace reset {

struct PlacedText {
  console::ScreenPosition at;
  const char* text;
};

// The screens are drawn within this many columns.
inline constexpr int kTextWidth = 80;

inline constexpr PlacedText kTitle = {{3, 29}, "SCORE ERASING UTILITY"};
inline constexpr PlacedText kInstruction = {
    {22, 13}, "PRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST"};
inline constexpr PlacedText kPrompt = {
    {4, 19}, "Enter the correct password and press <RETURN>"};
// Where the hidden entry's echo starts.
inline constexpr console::ScreenPosition kEntryAt = {5, 17};

// The least terminal that shows both screens whole: the text width, and
// every row down to the one the cursor takes after the lowest text's line
// end.
inline constexpr console::TerminalSize kSmallestScreen = {
    std::max({kTitle.at.row, kInstruction.at.row, kPrompt.at.row, kEntryAt.row}) + 1,
    kTextWidth};

}  // namespace reset
