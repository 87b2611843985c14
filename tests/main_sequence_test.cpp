#include "reset/main_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/password_hash.h"
#include "tests/scripted_console.h"

namespace {

using testing_support::ScriptedConsole;
using testing_support::ScriptEnded;
using Calls = std::vector<std::string>;

const reset::PasswordSetting& Tulip() {
  static const reset::PasswordSetting setting{testing_support::CheapHash("tulip")};
  return setting;
}

Calls RunSequence(ScriptedConsole& console) {
  EXPECT_THROW(reset::MainSequence(console, Tulip()), ScriptEnded);
  return console.calls();
}

const Calls kUpToTheEntry = {
    "ClearScreen",
    "SetCursorVisible 0",
    "SetTextWidth 80",
    "ResetTextViewport",
    "SetLineWrap 0",
    "MoveCursor 3 29",
    "SetForeground 5",
    "PrintLine SCORE ERASING UTILITY",
    "MoveCursor 22 13",
    "SetForeground 15",
    "PrintLine PRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST",
    "ClearScreen",
    "MoveCursor 4 19",
    "PrintLine Enter the correct password and press <RETURN>",
    "MoveCursor 5 17",
    "SetForeground 0",
    "ReadEntry",
    "SetForeground 15",
};

Calls Then(Calls calls, const Calls& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

TEST(MainSequence, AnAcceptedEntryResetsTheListThenEnds) {
  ScriptedConsole console({" "}, "Tulip");
  Calls expected = Then(kUpToTheEntry, {"OpenForOutput 1 score.seq"});
  for (int i = 0; i < 10; ++i) expected.push_back("WriteRecordLine 1 xx 0");
  expected = Then(expected, {"CloseChannel 1", "EndProgram"});
  EXPECT_EQ(RunSequence(console), expected);
}

TEST(MainSequence, ARefusedEntryEndsWithoutTouchingTheList) {
  ScriptedConsole console({" "}, "tUlip");
  EXPECT_EQ(RunSequence(console), Then(kUpToTheEntry, {"EndProgram"}));
}

TEST(MainSequence, OtherKeysAndNoKeyAreTakenAndChangeNothing) {
  ScriptedConsole console({"", "a", "\r", "\x1b", "\x1b[A", "\x1bOP", "", " ", "x"},
                          "tulip");
  const Calls calls = RunSequence(console);
  // Everything up to and including the space was taken; the key after it
  // was left for no one, and the screens are as with the space alone.
  EXPECT_EQ(console.keys_left(), 1u);
  EXPECT_TRUE(std::equal(kUpToTheEntry.begin(), kUpToTheEntry.end(), calls.begin()));
}

TEST(MainSequence, WaitsForTheSpaceBarWithoutEnd) {
  ScriptedConsole console({"a", "b", "  "}, "tulip");
  EXPECT_THROW(reset::MainSequence(console, Tulip()), ScriptEnded);
  // Two spaces make no space bar: the wait went on until the script ran out.
  EXPECT_EQ(console.calls().size(), 11u);
}

}  // namespace
