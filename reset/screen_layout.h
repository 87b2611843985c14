// Where the two screens put their texts: the one home of the layout, from
// which the least terminal that shows it whole follows.
#pragma once

#include <algorithm>

#include "base/run_types.h"

namespace reset {

struct PlacedText {
  base::ScreenPosition at;
  const char* text;
  // Of the 16-colour PC palette, on the black background.
  base::ColourIndex colour;
};

// The screens are drawn within this many columns.
inline constexpr int kTextWidth = 80;

// Magenta, and bright white.
inline constexpr PlacedText kTitle = {{3, 29}, "SCORE ERASING UTILITY", 5};
inline constexpr PlacedText kInstruction = {
    {22, 13}, "PRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST", 15};
// In the instruction's colour, which is still set when it is drawn.
inline constexpr PlacedText kPrompt = {
    {4, 19}, "Enter the correct password and press <RETURN>", kInstruction.colour};
// Where the hidden entry's echo starts, and its colour: black on the black
// background, which is what keeps the entry unseen.
inline constexpr base::ScreenPosition kEntryAt = {5, 17};
inline constexpr base::ColourIndex kEntryColour = 0;

// The least terminal that shows both screens whole: the text width, and
// every row down to the one the cursor takes after the lowest text's line
// end.
inline constexpr base::TerminalSize kSmallestScreen = {
    std::max({kTitle.at.row, kInstruction.at.row, kPrompt.at.row, kEntryAt.row}) + 1, kTextWidth};

}  // namespace reset
