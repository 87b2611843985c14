#include "reset/main_sequence.h"

#include "base/secret_text.h"
#include "reset/accepted_entry.h"
#include "reset/score_list.h"
#include "reset/screen_layout.h"

namespace reset {

void MainSequence(console::ConsoleServices& console,
                  const setting::PasswordSetting& password, Outcome& outcome) {
  console.ClearScreen();
  console.SetCursorVisible(false);
  console.SetTextWidth(kTextWidth);
  console.ResetTextViewport();
  console.SetLineWrap(false);

  console.MoveCursor(kTitle.at);
  console.SetForeground(kTitle.colour);
  console.PrintLine(kTitle.text);
  console.MoveCursor(kInstruction.at);
  console.SetForeground(kInstruction.colour);
  console.PrintLine(kInstruction.text);

  base::Text last_key;
  do {
    last_key = console.PollKey();
  } while (last_key != " ");

  console.ClearScreen();
  console.MoveCursor(kPrompt.at);
  console.PrintLine(kPrompt.text);

  console.MoveCursor(kEntryAt);
  console.SetForeground(kEntryColour);
  bool accepted = false;
  {
    // Wiped once it has been checked, before the list is touched.
    const base::SecretText entry(console.ReadEntry());
    // From here a signal that ends programs ends this one at once: the
    // dialogue is over, and nothing is being written.
    console.EnterPhase(base::RunPhase::kChecking);
    console.SetForeground(kPrompt.colour);
    accepted = IsAcceptedEntry(entry.text(), password);
  }
  base::WipeDeadStack();

  outcome = Outcome::kListKept;
  if (accepted) {
    ResetScoreList(console);
    outcome = Outcome::kListReplaced;
  }
  console.EndProgram();
}

}  // namespace reset
