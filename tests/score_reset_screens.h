// score-reset as the end-to-end tests drive it: what it shows and writes, a
// game directory to run it in, and how a run ended.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "reset/screen_layout.h"
#include "tests/piped_run.h"
#include "tests/screen_colours.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"

namespace testing_support {

// A text of the screens: where it starts, and in which colour.
struct ScreenText {
  int row;
  int column;
  std::string text;
  PcColour colour;
};
// The texts as the program places them (the screens' own tests in
// score_reset_terminal_test.cpp spell them out).
extern const ScreenText kTitle;
extern const ScreenText kInstruction;
extern const ScreenText kPrompt;
// The row of the hidden entry's echo.
inline constexpr int kEntryRow = reset::kEntryAt.row;
// The least terminal that shows the screens whole, as the program takes it
// (a case of the hostile test spells it out).
inline constexpr int kLeastRows = reset::kSmallestScreen.rows;
inline constexpr int kLeastColumns = reset::kSmallestScreen.columns;
extern const std::string kLeastTerminal;  // "80x23"

// The steps of a run, each failing with the run's account (what it said,
// how it ended, its screen): a test that asserts one says why it failed.
//
// Waits until the terminal shows `text` where it belongs.
testing::AssertionResult Shows(TerminalRun& run, const ScreenText& text);
// The whole row of 80 columns that holds `text` and nothing else.
std::string RowOf(const ScreenText& text);

// A reset score list, byte for byte, as the program makes it
// (game_files_test.cpp spells it out).
extern const std::string kResetList;
// The list that a game directory starts with.
extern const std::string kOldList;

// Waits for the title screen.
testing::AssertionResult ReachTitle(TerminalRun& run);
// Waits for the title screen, presses the space bar and waits for the
// password screen.
testing::AssertionResult ReachPassword(TerminalRun& run);
// Types printable keys into the entry and waits until each has been echoed.
testing::AssertionResult TypeIntoEntry(TerminalRun& run, const std::string& keys);
// Waits for the run to end, and holds where it exited with `status`.
testing::AssertionResult ExitsWith(TerminalRun& run, int status);
// Waits for the run to end, and holds where `signal_number` ended it.
testing::AssertionResult EndsBySignal(TerminalRun& run, int signal_number);

// Holds where the file at `path` holds `bytes` and nothing else, as the run
// left it; a failure says what it holds, and the run's account.
testing::AssertionResult Holds(TerminalRun& run, const std::string& path,
                               const std::string& bytes);
// The same where the run is over and `account` is what it said.
testing::AssertionResult Holds(const std::string& path, const std::string& bytes,
                               const std::string& account);
// The account of a run with its standard input a pipe: how it ended, and
// what it wrote on its standard error.
std::string Account(const PipedRun& run);

// The exit status of a run that exited, or -1 for one that ended otherwise
// (by a signal, or not in time).
int ExitedWith(int wait_status);

// A scratch game directory: score.seq holding kOldList, and a setting whose
// password is tulip.
class GameDirectory : public testing::Test {
 protected:
  GameDirectory();
  std::string File(const std::string& name) const { return directory_.File(name); }
  // What score.seq holds now.
  std::string List() const;

  TempDirectory directory_;
};

}  // namespace testing_support
