#include "reset/main_sequence.h"

#include "console/shared/secret_text.h"
#include "reset/accepted_entry.h"
#include "reset/score_list.h"
#include "reset/screen_layout.h"

namespace reset {

namespace {
constexpr console::ColourIndex kBlack = 0;
constexpr console::ColourIndex kMagenta = 5;
constexpr console::ColourIndex kBrightWhite = 15;
}  // namespace

void MainSequence(console::ConsoleServices& console,
                  const setting::PasswordSetting& setting, Outcome& outcome) {
  console.ClearScreen();
  console.SetCursorVisible(false);
  console.SetTextWidth(kTextWidth);
  console.ResetTextViewport();
  console.SetLineWrap(false);

  console.MoveCursor(kTitle.at);
  console.SetForeground(kMagenta);
  console.PrintLine(kTitle.text);
  console.MoveCursor(kInstruction.at);
  console.SetForeground(kBrightWhite);
  console.PrintLine(kInstruction.text);

  console::Text last_key;
  do {
    last_key = console.PollKey();
  } while (last_key != " ");

  console.ClearScreen();
  console.MoveCursor(kPrompt.at);
  console.PrintLine(kPrompt.text);

  console.MoveCursor(kEntryAt);
  // Black on the black background: this is what keeps the entry unseen.
  console.SetForeground(kBlack);
  bool accepted = false;
  {
    // Wiped once it has been checked, before the list is touched.
    const console::SecretText entry(console.ReadEntry());
    // From here a signal that ends programs ends this one at once: the
    // dialogue is over, and nothing is being written.
    console.EnterPhase(console::RunPhase::kChecking);
    console.SetForeground(kBrightWhite);
    accepted = IsAcceptedEntry(entry.text(), setting);
  }
  console::WipeDeadStack();

  outcome = Outcome::kListKept;
  if (accepted) {
    ResetScoreList(console);
    outcome = Outcome::kListReplaced;
  }
  console.EndProgram();
}

}  // namespace reset
