/*
 * Runs reset::MainSequence against a console that plays back scripted keys and one typed entry,
 * and judges it by the calls the console recorded. RunSequence drives it until ScriptEnded is
 * thrown and hands back the outcome. The tests then search calls() with Has, CountOf and IndexOf,
 * or look at the places around a known call. A call is recorded as one string, its name followed
 * by its arguments if it has them, so the comparisons depend on that exact spelling.
 */
#include "reset/main_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reset/score_list.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/score_reset_screens.h"
#include "tests/scripted_console.h"

namespace {

using reset::Outcome;
using testing_support::kList;
using testing_support::ScriptedConsole;
using testing_support::ScriptEnded;
using Calls = std::vector<std::string>;

// Built on first use and then kept, so the hash is made once however many tests of one process ask
// for it.
const setting::PasswordSetting& Tulip() {
  static const setting::PasswordSetting setting{testing_support::TestHash("tulip")};
  return setting;
}

Outcome RunSequence(ScriptedConsole& console) {
  // Starts at a value that no test here expects, so a sequence that never sets the outcome cannot
  // pass for a list replaced or kept. It goes in by reference because the sequence leaves by an
  // exception and returns nothing.
  Outcome outcome = Outcome::kRewriteFailed;
  EXPECT_THROW(reset::MainSequence(console, Tulip(), outcome), ScriptEnded);
  return outcome;
}

bool Has(const Calls& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

std::size_t CountOf(const Calls& calls, const std::string& call) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

std::string Entered(base::RunPhase phase) {
  return "EnterPhase " + std::to_string(static_cast<int>(phase));
}

// Gives the place of the first match, or calls.size() when there is none. Asserting that the place
// plus one is below calls.size() therefore catches a missing call as well.
std::size_t IndexOf(const Calls& calls, const std::string& call) {
  return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) -
                                  calls.begin());
}

TEST(MainSequence, AnAcceptedEntryWritesTheRecordsOfAResetListThenEnds) {
  ScriptedConsole console({" "}, "Tulip");
  EXPECT_EQ(RunSequence(console), Outcome::kListReplaced);
  const Calls& calls = console.calls();
  const auto records = static_cast<std::size_t>(
      std::count(testing_support::kResetList.begin(), testing_support::kResetList.end(), '\n'));
  EXPECT_EQ(CountOf(calls, "OpenForOutput 1 " + kList), 1u);
  EXPECT_EQ(CountOf(calls, "WriteRecordLine 1 " + std::string(reset::kPlaceholderName) + " " +
                               std::to_string(reset::kPlaceholderScore)),
            records);
  // The rewrite's phase entered before the list is opened, the first record
  // after that, the close after the last, the phase left after the close,
  // then the end.
  const Calls tail(calls.end() - static_cast<long>(records + 5), calls.end());
  // The tail is the records and five other calls. With ten records that makes fifteen: the phase
  // at 0, the opening at 1, the records at 2 to 11, the close at 12, the phase at 13 and the end
  // at 14.
  EXPECT_EQ(tail[0], Entered(base::RunPhase::kRewriting));
  EXPECT_EQ(tail[1], "OpenForOutput 1 " + kList);
  EXPECT_EQ(tail[records + 2], "CloseChannel 1");
  EXPECT_EQ(tail[records + 3], Entered(base::RunPhase::kRewritten));
  EXPECT_EQ(tail.back(), "EndProgram");
}

// The check is its own phase, from the moment the entry is taken: a signal
// then ends the run at once.
TEST(MainSequence, EntersTheCheckAsTheEntryIsTaken) {
  ScriptedConsole console({" "}, "daisy");
  RunSequence(console);
  const Calls& calls = console.calls();
  const std::size_t read = IndexOf(calls, "ReadEntry");
  ASSERT_LT(read + 1, calls.size());
  EXPECT_EQ(calls[read + 1], Entered(base::RunPhase::kChecking));
}

TEST(MainSequence, ARefusedEntryNeverOpensTheList) {
  // "Tulip" is accepted above, so "tUlip" is refused for where its capital stands.
  for (const char* entry : {"tUlip", "tulipa", "", " tulip"}) {
    ScriptedConsole console({" "}, entry);
    EXPECT_EQ(RunSequence(console), Outcome::kListKept) << entry;
    EXPECT_FALSE(Has(console.calls(), "OpenForOutput 1 " + kList)) << entry;
    EXPECT_EQ(console.calls().back(), "EndProgram") << entry;
  }
}

TEST(MainSequence, TheEntryIsReadInTheBackgroundColourAndTheForegroundRestored) {
  ScriptedConsole console({" "}, "daisy");
  RunSequence(console);
  const Calls& calls = console.calls();
  const std::size_t read = IndexOf(calls, "ReadEntry");
  ASSERT_LT(read + 1, calls.size());
  // Black, on the black background, is what hides the entry.
  EXPECT_EQ(calls[read - 1], "SetForeground " + std::to_string(testing_support::PcIndexOf(
                                                    testing_support::PcColour::kBlack)));
  EXPECT_EQ(calls[read - 2], "MoveCursor " + std::to_string(reset::kEntryAt.row) + " " +
                                std::to_string(reset::kEntryAt.column));
  // The colour comes back at read + 2, because the change to the checking phase takes read + 1.
  EXPECT_EQ(calls[read + 2], "SetForeground " + std::to_string(testing_support::PcIndexOf(
                                                    testing_support::kPrompt.colour)));
}

TEST(MainSequence, OnlyTheSpaceBarLeavesTheTitle) {
  // The ninth of these ten keys is the first that is exactly one space, so only "x" stays unread.
  // Two spaces arriving as one key do not count.
  ScriptedConsole console({"", "a", "\r", "\x1b", "\x1b[A", "\x1bOP", "  ", "", " ", "x"},
                          "tulip");
  RunSequence(console);
  // Every key up to the space bar was taken, none after it; the password
  // screen came only then.
  EXPECT_EQ(console.keys_left(), 1u);
  EXPECT_EQ(CountOf(console.calls(), "ReadEntry"), 1u);
}

TEST(MainSequence, WaitsForTheSpaceBarWithoutEnd) {
  ScriptedConsole console({"a", "b", "  "}, "tulip");
  Outcome outcome = Outcome::kRewriteFailed;
  EXPECT_THROW(reset::MainSequence(console, Tulip(), outcome), ScriptEnded);
  // The script ran out while the title still waited.
  EXPECT_FALSE(Has(console.calls(), "ReadEntry"));
  // Shows that the title was reached, so the missing ReadEntry means waiting and not an earlier
  // stop.
  EXPECT_TRUE(Has(console.calls(), "PrintLine " + testing_support::kTitle.text));
}

}  // namespace
