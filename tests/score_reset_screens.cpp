#include "tests/score_reset_screens.h"

#include <sys/wait.h>

#include "tests/password_hash.h"

namespace testing_support {

const ScreenText kTitle = {3, 29, "SCORE ERASING UTILITY", PcColour::kMagenta};
const ScreenText kInstruction = {22, 13, "PRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST",
                                 PcColour::kWhite};
const ScreenText kPrompt = {4, 19, "Enter the correct password and press <RETURN>",
                             PcColour::kWhite};
const std::string kLeastTerminal =
    std::to_string(kLeastColumns) + "x" + std::to_string(kLeastRows);

bool Shows(TerminalRun& run, const ScreenText& text) {
  return run.WaitForText(text.row, text.column, text.text);
}

std::string RowOf(const ScreenText& text) {
  std::string row(80, ' ');
  row.replace(static_cast<std::size_t>(text.column - 1), text.text.size(), text.text);
  return row;
}

const std::string kResetList =
    "\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n"
    "\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n";
const std::string kOldList = "\"ann\",900\r\n\"bob\",800\r\n";

bool ReachTitle(TerminalRun& run) { return Shows(run, kInstruction); }

bool ReachPassword(TerminalRun& run) {
  if (!ReachTitle(run)) return false;
  run.Type(" ");
  return Shows(run, kPrompt) && run.WaitFor([&] { return run.cursor_visible(); });
}

bool TypeIntoEntry(TerminalRun& run, const std::string& keys) {
  const std::size_t before = run.output().size();
  run.Type(keys);
  return run.WaitFor([&] { return run.output().size() >= before + keys.size(); });
}

int ExitedWith(int wait_status) {
  return wait_status != -1 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

GameDirectory::GameDirectory() {
  WriteFileBytes(File("score.seq"), kOldList);
  WriteFileBytes(File("score-reset.conf"), SettingFor("tulip"));
}

std::string GameDirectory::List() const { return ReadFileBytes(File("score.seq")); }

}  // namespace testing_support
