/*
 * Drives score-reset through its screens and turns what it sees into gtest results that carry the
 * run's account on failure. The waits build on one another: ReachPassword goes through ReachTitle,
 * and both rest on Shows, so a test follows the order in which the screens come. Texts, places and
 * the least size are taken from the program's own layout constants. GameDirectory writes a list
 * and a setting before each test body, and the Holds overloads compare a file's bytes once the
 * program has acted.
 */
#include "tests/score_reset_screens.h"

#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <optional>

#include "console/record_line.h"
#include "reset/score_list.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"

namespace testing_support {

namespace {

// The cast carries the colour over by its number, so PcColour has to number its colours as the
// layout does.
ScreenText Placed(const reset::PlacedText& placed) {
  return {placed.at.row, placed.at.column, placed.text, static_cast<PcColour>(placed.colour)};
}

}  // namespace

const ScreenText kTitle = Placed(reset::kTitle);
const ScreenText kInstruction = Placed(reset::kInstruction);
const ScreenText kPrompt = Placed(reset::kPrompt);
const std::string kLeastTerminal =
    std::to_string(kLeastColumns) + "x" + std::to_string(kLeastRows);

testing::AssertionResult Shows(TerminalRun& run, const ScreenText& text) {
  if (run.WaitForText(text.row, text.column, text.text)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the screen never showed \"" << text.text
                                     << "\" at row " << text.row << ", column "
                                     << text.column << "\n"
                                     << run.Account();
}

// Columns count from 1 and string positions from 0, so a text at column 29 begins at index 28. The
// text must end by column 80, or the replacement makes the row longer than 80.
std::string RowOf(const ScreenText& text) {
  std::string row(80, ' ');
  row.replace(static_cast<std::size_t>(text.column - 1), text.text.size(), text.text);
  return row;
}

const std::string kResetList = [] {
  std::string list;
  for (int entry = 0; entry < reset::kEntries; ++entry) {
    list += console::FormatRecordLine(reset::kPlaceholderName, reset::kPlaceholderScore);
  }
  return list;
}();
const std::string kOldList = "\"ann\",900\r\n\"bob\",800\r\n";

testing::AssertionResult ReachTitle(TerminalRun& run) { return Shows(run, kInstruction); }

testing::AssertionResult ReachPassword(TerminalRun& run) {
  if (auto title = ReachTitle(run); !title) return title;
  run.Type(" ");
  if (auto prompt = Shows(run, kPrompt); !prompt) return prompt;
  // The prompt's text can arrive before the cursor is turned on, so the text alone does not show
  // that the screen is finished.
  if (run.WaitFor([&] { return run.cursor_visible(); })) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the password screen never showed its cursor\n"
                                     << run.Account();
}

// Counts bytes, since the echo shows no characters to look for: with 900 bytes received, typing
// "tu" waits for 902. The count is taken before the keys are sent, so that an echo that comes at
// once is not missed.
testing::AssertionResult TypeIntoEntry(TerminalRun& run, const std::string& keys) {
  const std::size_t before = run.output().size();
  run.Type(keys);
  if (run.WaitFor([&] { return run.output().size() >= before + keys.size(); })) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "the entry never echoed the " << keys.size()
                                     << " keys typed\n"
                                     << run.Account();
}

testing::AssertionResult ExitsWith(TerminalRun& run, int status) {
  if (ExitedWith(run.WaitForExit()) == status) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the program was to exit with status " << status
                                     << "\n"
                                     << run.Account();
}

// The test for -1 comes first because that value is no wait status to be taken apart. An exit with
// 3 gives 3; an end by SIGTERM gives -1, which no exit status can equal, as those run from 0 to
// 255.
int ExitedWith(int wait_status) {
  return wait_status != -1 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

testing::AssertionResult EndsBySignal(TerminalRun& run, int signal_number) {
  const int status = run.WaitForExit();
  if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal_number) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "the program was to be ended by signal " << signal_number
                                     << " (" << strsignal(signal_number) << ")\n"
                                     << run.Account();
}

namespace {

// What the file at `path` holds where it is not `bytes`; nothing where it is.
std::optional<std::string> HoldsOtherThan(const std::string& path, const std::string& bytes) {
  struct stat status;
  // Tells an absent file from an empty one. lstat looks at the name itself, so a link whose target
  // is gone passes here and goes on to the comparison of bytes.
  if (lstat(path.c_str(), &status) != 0) return path + " is not there";
  const std::string held = ReadFileBytes(path);
  if (held == bytes) return std::nullopt;
  // PrintToString quotes and escapes, so a missing \r or a stray NUL can be seen in the message.
  return path + " holds " + testing::PrintToString(held) + ", not " +
         testing::PrintToString(bytes);
}

}  // namespace

testing::AssertionResult Holds(TerminalRun& run, const std::string& path,
                               const std::string& bytes) {
  const auto other = HoldsOtherThan(path, bytes);
  if (!other) return testing::AssertionSuccess();
  return testing::AssertionFailure() << *other << "\n" << run.Account();
}

testing::AssertionResult Holds(const std::string& path, const std::string& bytes,
                               const std::string& account) {
  const auto other = HoldsOtherThan(path, bytes);
  if (!other) return testing::AssertionSuccess();
  return testing::AssertionFailure() << *other << "\n" << account;
}

std::string Account(const PipedRun& run) {
  return "the program " +
         (run.status >= 0 ? "exited with status " + std::to_string(run.status)
                          : std::string("did not exit")) +
         "; its standard error:\n" + run.errors;
}

// Runs before the test body and before a derived fixture's own work, so either file may be written
// over before the program starts.
GameDirectory::GameDirectory() {
  WriteFileBytes(File(kList), kOldList);
  WriteFileBytes(File(kSetting), SettingFor("tulip"));
}

std::string GameDirectory::List() const { return ReadFileBytes(File(kList)); }

}  // namespace testing_support
