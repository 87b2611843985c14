#include "reset/main_sequence.h"

#include "console/wipe.h"
#include "reset/accepted_entry.h"
#include "reset/score_list.h"

namespace reset {

namespace {
constexpr console::ColourIndex kBlack = 0;
constexpr console::ColourIndex kMagenta = 5;
constexpr console::ColourIndex kBrightWhite = 15;
}  // namespace

void MainSequence(console::ConsoleServices& console,
                  const PasswordSetting& setting) {
  console.ClearScreen();
  console.SetCursorVisible(false);
  console.SetTextWidth(80);
  console.ResetTextViewport();
  console.SetLineWrap(false);

  console.MoveCursor({3, 29});
  console.SetForeground(kMagenta);
  console.PrintLine("SCORE ERASING UTILITY");
  console.MoveCursor({22, 13});
  console.SetForeground(kBrightWhite);
  console.PrintLine("PRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST");

  console::Text last_key;
  do {
    last_key = console.PollKey();
  } while (last_key != " ");

  console.ClearScreen();
  console.MoveCursor({4, 19});
  console.PrintLine("Enter the correct password and press <RETURN>");

  console.MoveCursor({5, 17});
  console.SetForeground(kBlack);
  console::Text entry = console.ReadEntry();
  console.SetForeground(kBrightWhite);

  const bool accepted = IsAcceptedEntry(entry, setting);
  console::Wipe(entry);
  if (accepted) ResetScoreList(console);
  console.EndProgram();
}

}  // namespace reset
