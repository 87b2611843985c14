// score-reset on a terminal that the person at it lives with: resized,
// stopped and continued, redrawn with Ctrl-L, typed ahead, given a long entry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/piped_run.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"

namespace {

using testing_support::Holds;
using testing_support::kList;
using testing_support::kSetting;
using testing_support::kResetList;
using testing_support::ReachPassword;
using testing_support::ReachTitle;
using testing_support::TerminalRun;
using testing_support::TypeIntoEntry;
using testing_support::WriteFileBytes;

using testing_support::kInstruction;
using testing_support::kOldList;
using testing_support::kPrompt;
using testing_support::kTitle;
using testing_support::kListReplaced;
using testing_support::kListKept;

using Live = testing_support::GameDirectory;

// Whether the terminal shows `shown` where it belongs, whatever its width.
bool Holds(const TerminalRun& run, const testing_support::ScreenText& shown) {
  // Columns are counted from 1 and string positions from 0, so column 1 is read at position 0. A
  // row that ends inside the text gives a shorter piece, which compares unequal; a start past the
  // row's end makes substr throw.
  return run.Row(shown.row).substr(static_cast<std::size_t>(shown.column - 1),
                                   shown.text.size()) == shown.text;
}

bool TitleShown(TerminalRun& run) {
  return run.WaitFor([&] {
    return Holds(run, kTitle) && Holds(run, kInstruction);
  });
}

// The visible cursor is part of the condition because the title screen keeps it hidden: the prompt
// alone could be matched while the screen is still being drawn.
bool PasswordScreenShown(TerminalRun& run) {
  return run.WaitFor([&] {
    return Holds(run, kPrompt) && run.cursor_visible();
  });
}

// One thing that befalls a running program. The name becomes the end of a test's name, so it must
// be unique and hold only letters, digits and underscores.
struct Event {
  const char* name;
  // Returns void because the ASSERT macros need that. A failed ASSERT in here leaves only this
  // function; the test then goes on to its own wait.
  std::function<void(TerminalRun&)> happen;
};

// GoogleTest finds this through the argument's type and prints the name in its reports instead of
// the object's raw bytes.
void PrintTo(const Event& value, std::ostream* out) { *out << value.name; }

// Makes the terminal just too small, waits for the notice that says so, and
// gives the terminal its size back.
std::function<void(TerminalRun&)> TooSmallThenBack(int rows, int columns) {
  // Captures by value, since the returned function is kept in kEvents long after these parameters
  // are gone.
  return [=](TerminalRun& run) {
    // The notice gives columns first while Resize takes rows first: 22 rows and 80 columns are
    // announced as "80x22".
    const std::string notice = "Terminal too small: " + std::to_string(columns) + "x" +
                               std::to_string(rows) + ", needs " + testing_support::kLeastTerminal;
    run.Resize(rows, columns);
    ASSERT_TRUE(run.WaitFor([&] { return run.Row(1).starts_with(notice); }));
    // Forgotten before the size is given back, so that what the test finds next was drawn after
    // it. The other way round, part of the new drawing could be forgotten too.
    run.ForgetScreen();
    run.Resize(25, 80);
  };
}

// Both suites below run through these. An event that shrinks the terminal waits for the notice
// before growing it again, as two quick changes of size can reach a program as one.
const Event kEvents[] = {
    {"resize_larger", [](TerminalRun& run) { run.Resize(40, 120); }},
    {"resize_smaller_then_back",
     [](TerminalRun& run) {
       run.Resize(20, 60);
       ASSERT_TRUE(run.WaitFor([&] {
         return run.Row(1).starts_with("Terminal too small: 60x20, needs " +
                                       testing_support::kLeastTerminal);
       })) << run.Row(1);
       for (int row = 2; row <= 20; ++row) EXPECT_EQ(run.Row(row), std::string(60, ' '));
       run.ForgetScreen();
       run.Resize(25, 80);
     }},
    {"resize_to_80x22_then_back", TooSmallThenBack(22, 80)},
    // Narrower than the notice: it breaks between words.
    {"resize_to_16x10_then_back",
     [](TerminalRun& run) {
       run.Resize(10, 16);
       ASSERT_TRUE(run.WaitFor([&] {
         // Each row is filled to 16 columns. "Terminal too" takes 12, and " small:" would make it
         // 19, so the break comes there.
         return run.Row(1) == "Terminal too    " && run.Row(2) == "small: 16x10,   " &&
                run.Row(3) == "needs " + testing_support::kLeastTerminal + "     ";
       })) << run.Row(1) << "|" << run.Row(2) << "|" << run.Row(3);
       run.ForgetScreen();
       run.Resize(25, 80);
     }},
    {"resize_one_column_short_then_back",
     TooSmallThenBack(25, testing_support::kLeastColumns - 1)},
    {"resize_to_the_least",
     [](TerminalRun& run) {
       // The size is not given back, so the rest of the run, password included, takes place in the
       // smallest terminal allowed.
       run.Resize(testing_support::kLeastRows, testing_support::kLeastColumns);
     }},
    {"ctrl_l", [](TerminalRun& run) { run.Type("\x0c"); }},
    {"stop_then_continue",
     [](TerminalRun& run) {
       // SIGSTOP cannot be caught, so the program has no chance to prepare for the stop; the
       // redraw has to come from its being continued.
       kill(run.pid(), SIGSTOP);
       // A SIGCONT discards a stop signal still pending, so the stop must have taken hold before
       // the next line.
       ASSERT_TRUE(run.WaitFor([&] { return run.stopped(); }));
       kill(run.pid(), SIGCONT);
     }},
};

// WithParamInterface adds the parameter to a fixture that is already a test class; TestWithParam
// would bring in a second Test base.
class AtTheTitle : public Live, public testing::WithParamInterface<Event> {};

TEST_P(AtTheTitle, TheScreenIsDrawnAgainWhole) {
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  ASSERT_TRUE(ReachTitle(run));
  // With the old drawing forgotten, a title found below can only come from the event's redraw.
  run.ForgetScreen();
  GetParam().happen(run);
  ASSERT_TRUE(TitleShown(run)) << run.Row(1);
  EXPECT_FALSE(run.cursor_visible());
  ASSERT_TRUE(ReachPassword(run));
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  // This Holds is the one for a file's bytes, not the overload above that looks at the terminal.
  EXPECT_TRUE(Holds(run, File(kList), kResetList));
}

INSTANTIATE_TEST_SUITE_P(Events, AtTheTitle, testing::ValuesIn(kEvents),
                         [](const auto& info) { return std::string(info.param.name); });

class AtTheEntry : public Live, public testing::WithParamInterface<Event> {};

// "tu" goes in before the event and "lip" after it. Only an entry that kept its first half makes
// "tulip" and replaces the list.
TEST_P(AtTheEntry, TheScreenIsDrawnAgainAndTheEntryKept) {
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  ASSERT_TRUE(ReachPassword(run));
  ASSERT_TRUE(TypeIntoEntry(run, "tu"));
  run.ForgetScreen();
  GetParam().happen(run);
  ASSERT_TRUE(PasswordScreenShown(run)) << run.Row(1);
  // The entry's row must be blank, so the redraw does not show the letters typed. Its own length
  // is used because the events leave different widths.
  EXPECT_EQ(run.Row(5), std::string(run.Row(5).size(), ' '));
  run.Type("lip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_TRUE(Holds(run, File(kList), kResetList));
}

INSTANTIATE_TEST_SUITE_P(Events, AtTheEntry, testing::ValuesIn(kEvents),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Live, TheEntryGoesOnAtItsColumnAfterARedraw) {
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  ASSERT_TRUE(ReachPassword(run));
  ASSERT_TRUE(TypeIntoEntry(run, "tu"));
  run.ForgetScreen();
  run.Type("\x0c");
  ASSERT_TRUE(PasswordScreenShown(run));
  // After the redraw the cursor stands after the two blanks of "tu".
  const std::size_t redrawn = run.output().size();
  // Deletes the "u". Its blank stood in column 18 with the cursor after it, so the program goes to
  // 18, writes a blank over it and returns to 18.
  run.Type("\x7f");
  ASSERT_TRUE(run.WaitFor([&] { return run.output().size() > redrawn; }));
  // The search starts where the redraw ended, so the redraw's own bytes cannot match.
  EXPECT_NE(run.output().find("\x1b[18G \x1b[18G", redrawn), std::string::npos);
  // Completes the "t" that is left. Had the delete taken no letter or both, the word would be
  // wrong.
  run.Type("ulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
}

struct TypeAhead {
  const char* name;
  std::string at_title;
  // The exit status once the probe key is deleted and "tulip" is entered properly.
  int status_with_the_word_typed_after;
};

void PrintTo(const TypeAhead& value, std::ostream* out) { *out << value.name; }

class TypedAhead : public Live, public testing::WithParamInterface<TypeAhead> {};

// The first space leaves the title, and what was typed behind it must be dropped. In "Note:
// tulip\r" that is the right word with its Return, which must not reset the list.
TEST_P(TypedAhead, EndsAtThePasswordScreen) {
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  ASSERT_TRUE(ReachTitle(run));
  run.Type(GetParam().at_title);
  ASSERT_TRUE(PasswordScreenShown(run));
  // A key typed now is echoed once all that came before it was taken: had
  // anything typed before the screen appeared ended the entry, the program
  // would be gone.
  ASSERT_TRUE(testing_support::TypeIntoEntry(run, "x"));
  EXPECT_TRUE(Holds(run, File(kList), kOldList));
  // The delete takes back the "x". Any leftover from the title would still stand before "tulip"
  // and spoil it.
  run.Type("\x7ftulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, GetParam().status_with_the_word_typed_after));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedAhead,
    testing::Values(TypeAhead{"double_space", "  ", kListReplaced},
                    TypeAhead{"paste_with_a_space_and_the_word", "Note: tulip\r", kListReplaced},
                    TypeAhead{"paste_with_another_word", "Note: daisy", kListReplaced}),
    [](const auto& info) { return std::string(info.param.name); });

// Piped input is kept whole, unlike keys typed ahead. "Note: tulip\r" leaves "tulip" after its
// first space and is accepted; "  tulip\r" leaves " tulip", with a blank in front, and is refused.
TEST_F(Live, FromAPipeNothingTypedIsThrownAway) {
  for (const auto& [input, status] :
       std::vector<std::pair<std::string, int>>{{"Note: tulip\r", kListReplaced},
                                                {"  tulip\r", kListKept}}) {
    // Written anew for each input, since the first one replaces the list.
    WriteFileBytes(directory_.File(kList), kOldList);
    const auto piped = testing_support::RunPiped({SCORE_RESET_PROGRAM}, directory_.path(), input);
    EXPECT_EQ(piped.status, status) << input << "\n" << testing_support::Account(piped);
    EXPECT_TRUE(Holds(File(kList), status == kListReplaced ? kResetList : kOldList,
                      testing_support::Account(piped)))
        << input;
  }
}

// The wrong entries, 74 and 364 characters long, both begin with the right 64 letters, so a
// program that compared only the beginning would accept them.
TEST_F(Live, EveryCharacterOfALongEntryCounts) {
  const std::string word(64, 'q');
  WriteFileBytes(directory_.File(kSetting), testing_support::SettingFor(word));
  for (const auto& [typed, status] : std::vector<std::pair<std::string, int>>{
           {word + "WRONGEXTRA", 1}, {word + std::string(300, 'q'), 1}, {word, 0}}) {
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
    ASSERT_TRUE(ReachPassword(run));
    // Taken before typing, so that the prompt looked for below is the redraw's and not the first
    // one.
    const std::size_t before = run.output().size();
    run.Type(typed);
    // Ctrl-L draws the screen again once every key before it was taken.
    run.Type("\x0c");
    ASSERT_TRUE(run.WaitFor(
        [&] { return run.output().find(kPrompt.text, before) != std::string::npos; }));
    // The echo stops at the row's end and never wraps.
    EXPECT_EQ(run.Row(5), std::string(80, ' '));
    EXPECT_EQ(run.Row(6), std::string(80, ' '));
    // Return is sent apart from the word, so the rows above are checked while the entry is still
    // open.
    run.Type("\r");
    EXPECT_TRUE(testing_support::ExitsWith(run, status)) << typed.size();
  }
}

TEST_F(Live, AnEntryLongerThanTheLongestPasswordIsRefused) {
  // The longest password has 64 letters. The program keeps 256 characters
  // of an entry; a line longer than that must not pass for its kept part.
  const std::string word(64, 'q');
  // Replaces the fixture's setting, so the 64 letters are now the word that opens it.
  WriteFileBytes(directory_.File(kSetting), testing_support::SettingFor(word));
  for (const auto& [typed, status] : std::vector<std::pair<std::string, int>>{
           {word, 0}, {word + "q", 1}, {std::string(257, 'q'), 1}}) {
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
    ASSERT_TRUE(ReachPassword(run));
    run.Type(typed + "\r");
    EXPECT_TRUE(testing_support::ExitsWith(run, status)) << typed.size();
  }
}

TEST_F(Live, TheTerminalIsHandedBackAtItsLastRow) {
  testing_support::RunOptions options;
  // A size other than the usual 25 by 80 shows that the row in the last bytes follows the real
  // terminal.
  options.rows = 40;
  options.columns = 120;
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(run));
  run.Type("wrong\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListKept));
  // The last bytes move to row 40, column 1, reset the colours and attributes, turn line wrapping
  // on and show the cursor. Nothing may be written after them.
  EXPECT_TRUE(run.output().ends_with("\x1b[40;1H\x1b[0m\x1b[?7h\x1b[?25h"));
}

}  // namespace
