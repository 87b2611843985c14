#include "tests/score_reset_screens.h"

namespace testing_support {

const std::string kResetList =
    "\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n"
    "\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n";

bool ReachTitle(TerminalRun& run) {
  return run.WaitForText(22, 13, "PRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST");
}

bool ReachPassword(TerminalRun& run) {
  if (!ReachTitle(run)) return false;
  run.Type(" ");
  return run.WaitForText(4, 19, "Enter the correct password and press <RETURN>");
}

bool TypeIntoEntry(TerminalRun& run, const std::string& keys) {
  const std::size_t before = run.output().size();
  run.Type(keys);
  return run.WaitFor([&] { return run.output().size() >= before + keys.size(); });
}

}  // namespace testing_support
