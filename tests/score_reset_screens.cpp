#include "tests/score_reset_screens.h"

#include <sys/wait.h>

#include "tests/password_hash.h"

namespace testing_support {

const std::string kTitle = "SCORE ERASING UTILITY";
const std::string kInstruction = "PRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST";
const std::string kPrompt = "Enter the correct password and press <RETURN>";

const std::string kResetList =
    "\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n"
    "\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n";
const std::string kOldList = "\"ann\",900\r\n\"bob\",800\r\n";

bool ReachTitle(TerminalRun& run) { return run.WaitForText(22, 13, kInstruction); }

bool ReachPassword(TerminalRun& run) {
  if (!ReachTitle(run)) return false;
  run.Type(" ");
  return run.WaitForText(4, 19, kPrompt) && run.WaitFor([&] { return run.cursor_visible(); });
}

bool TypeIntoEntry(TerminalRun& run, const std::string& keys) {
  const std::size_t before = run.output().size();
  run.Type(keys);
  return run.WaitFor([&] { return run.output().size() >= before + keys.size(); });
}

int ExitStatus(int wait_status) {
  return wait_status != -1 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

GameDirectory::GameDirectory() {
  WriteFileBytes(File("score.seq"), kOldList);
  WriteFileBytes(File("score-reset.conf"), SettingFor("tulip"));
}

std::string GameDirectory::List() const { return ReadFileBytes(File("score.seq")); }

}  // namespace testing_support
