// The real score-reset on a pseudo-terminal, its screen read through libvterm.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "base/hint.h"
#include "base/user_names.h"
#include "files/replacement_file.h"
#include "setting/file_names.h"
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
using testing_support::ReadFileBytes;
using testing_support::SameModes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

using testing_support::kInstruction;
using testing_support::kOldList;
using testing_support::kPrompt;
using testing_support::kTitle;
using testing_support::kListReplaced;
using testing_support::kListKept;
using testing_support::kCannotStart;

std::string Blank(int columns = 80) { return std::string(columns, ' '); }

class ScoreReset : public testing_support::GameDirectory {
 protected:
  // Gives the terminal another size than the default, which the tests of 25 rows and 80 columns
  // rely on.
  static testing_support::RunOptions Sized(int rows, int columns) {
    testing_support::RunOptions options;
    options.rows = rows;
    options.columns = columns;
    return options;
  }
  static testing_support::RunOptions WithArguments(std::vector<std::string> arguments) {
    testing_support::RunOptions options;
    options.arguments = std::move(arguments);
    return options;
  }
  // Each run starts in the fixture's one directory, so a second run in the same test finds the
  // list as the first one left it, unless the test writes it anew.
  std::unique_ptr<TerminalRun> Start(testing_support::RunOptions options = {}) {
    return std::make_unique<TerminalRun>(SCORE_RESET_PROGRAM, directory_.path(),
                                         std::move(options));
  }
};

// Reads the cells as they stand and does not wait, so the caller must first have waited for the
// text. Only the foreground is compared; ExpectBlackEverywhere looks at the background.
void ExpectText(const TerminalRun& run, const testing_support::ScreenText& shown) {
  const auto& [row, column, text, colour] = shown;
  EXPECT_EQ(run.Row(row).substr(static_cast<std::size_t>(column - 1), text.size()),
            text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto cell = run.Cell(row, column + static_cast<int>(i));
    // The PC palette and the ANSI one order their colours differently (red is 4 in the first and 1
    // in the second), so the layout's colour is translated before it is compared with the
    // terminal's.
    EXPECT_EQ(cell.foreground, testing_support::AnsiIndexOf(colour))
        << "row " << row << " column " << column + i;
  }
}

// The assertion stops at the first wrong cell, where an expectation could report up to 2000 of
// them (25 rows of 80). It leaves this function alone, so the calling test goes on.
void ExpectBlackEverywhere(const TerminalRun& run) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(run.Cell(row, column).background, 0)
          << "row " << row << " column " << column;
    }
  }
}

// The two screens as an operator sees them, spelled out here alone: every
// other test takes the texts, their places and colours from the program.
const testing_support::ScreenText kTitleAsSeen = {3, 29, "SCORE ERASING UTILITY",
                                                  testing_support::PcColour::kMagenta};
// Row 22 lies within the 23 rows of the least terminal, so the instruction can be seen on the
// smallest screen too. Its 51 characters run from column 13 to column 63.
const testing_support::ScreenText kInstructionAsSeen = {
    22, 13, "PRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST",
    testing_support::PcColour::kWhite};
const testing_support::ScreenText kPromptAsSeen = {
    4, 19, "Enter the correct password and press <RETURN>", testing_support::PcColour::kWhite};
// Where the hidden entry's echo starts.
constexpr int kEntryRowAsSeen = 5;
// The cursor stands here while the entry is empty and moves one column for each character typed:
// after three it is at column 20.
constexpr int kEntryColumnAsSeen = 17;

TEST_F(ScoreReset, TitleScreenShowsEachTextInPlaceAndColour) {
  auto run = Start();
  ASSERT_TRUE(ReachTitle(*run)) << run->output();
  // ReachTitle waits for the instruction where the program's own layout puts it; this waits for
  // the title where the table above puts it, so a text moved in the layout alone fails here.
  ASSERT_TRUE(testing_support::Shows(*run, kTitleAsSeen));
  ExpectText(*run, kTitleAsSeen);
  ExpectText(*run, kInstructionAsSeen);
  // The rows without a text must be blank, and the two rows with one must hold nothing beside it,
  // so a stray character on any of the 25 rows fails the test.
  for (int row = 1; row <= 25; ++row) {
    if (row == kTitleAsSeen.row || row == kInstructionAsSeen.row) continue;
    EXPECT_EQ(run->Row(row), Blank()) << "row " << row;
  }
  EXPECT_EQ(run->Row(kTitleAsSeen.row), testing_support::RowOf(kTitleAsSeen));
  EXPECT_EQ(run->Row(kInstructionAsSeen.row), testing_support::RowOf(kInstructionAsSeen));
  ExpectBlackEverywhere(*run);
  // The title takes no entry and shows no cursor, which is why ReachPassword can take a visible
  // cursor as the sign that the password screen is finished.
  EXPECT_FALSE(run->cursor_visible());
}

TEST_F(ScoreReset, OtherKeysChangeNothingAndNeverReachTheEntry) {
  auto run = Start();
  ASSERT_TRUE(ReachTitle(*run)) << run->output();
  std::vector<std::string> title;
  for (int row = 1; row <= 25; ++row) title.push_back(run->Row(row));
  // Marks the end of the first drawing, so that the search below sees only what was sent after the
  // keys.
  const std::size_t drawn = run->output().size();

  // Letters, Enter, the sequences of Up, F1 and F5, Tab and Backspace. The string holds no space,
  // since that key alone would leave the title; the sequences also contain printable bytes that
  // must not be taken as keys of their own.
  run->Type("a\rX\x1b[A\x1bOP\x1b[15~\t\x7fq");
  // Ctrl-L draws the screen again once every key before it was taken: what
  // the program sent before that is what the keys made of the screen.
  run->ForgetScreen();
  run->Type("\x0c");
  ASSERT_TRUE(testing_support::Shows(*run, kInstruction));
  // The first title after the mark and the last one of all are the same only if it was sent once
  // since then, by the redraw that Ctrl-L asked for. A key that drew the screen again would put
  // the first before the last.
  EXPECT_EQ(run->output().find(kTitle.text, drawn), run->output().rfind(kTitle.text));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(run->Row(row), title[row - 1]);

  run->Type(" ");
  ASSERT_TRUE(testing_support::Shows(*run, kPrompt));
  run->Type("tulip\r");
  // Had any earlier key reached the entry, it would have been refused.
  EXPECT_TRUE(testing_support::ExitsWith(*run, kListReplaced));
  EXPECT_TRUE(Holds(*run, File(kList), kResetList));
}

TEST_F(ScoreReset, PasswordScreenShowsThePromptAndNothingOfTheEntry) {
  auto run = Start();
  ASSERT_TRUE(ReachPassword(*run)) << run->output();
  ExpectText(*run, kPromptAsSeen);
  for (int row = 1; row <= 25; ++row) {
    if (row != kPromptAsSeen.row) {
      EXPECT_EQ(run->Row(row), Blank()) << "row " << row;
    }
  }
  ExpectBlackEverywhere(*run);

  const std::size_t before_entry = run->output().size();
  run->Type("tul");
  // The cursor is read only after at least three more bytes have come, one for each key; read
  // sooner, it could still stand at an earlier column.
  ASSERT_TRUE(run->WaitFor([&] { return run->output().size() >= before_entry + 3; }));
  EXPECT_EQ(run->cursor(), std::make_pair(kEntryRowAsSeen, kEntryColumnAsSeen + 3));
  for (int column = 1; column <= 80; ++column) {
    const auto cell = run->Cell(kEntryRowAsSeen, column);
    EXPECT_EQ(cell.background, 0);
    // Looks at the cell's text and not at its colour, so a letter drawn black on black is caught
    // although nobody could see it.
    if (cell.text != " ") ADD_FAILURE() << "column " << column << " shows " << cell.text;
  }
  EXPECT_TRUE(run->cursor_visible());
}

// One line typed at the password screen and the exit status it must lead to. The status also
// settles the list: with kListReplaced it must be the reset one, otherwise the old one byte for
// byte.
struct Outcome {
  const char* name;
  std::string typed;
  int status;
};

void PrintTo(const Outcome& value, std::ostream* out) { *out << value.name; }

class Entries : public ScoreReset, public testing::WithParamInterface<Outcome> {};

TEST_P(Entries, EndAsTheirStatusSays) {
  auto run = Start();
  ASSERT_TRUE(ReachPassword(*run)) << run->output();
  run->Type(GetParam().typed);
  EXPECT_TRUE(testing_support::ExitsWith(*run, GetParam().status));
  EXPECT_TRUE(Holds(*run, File(kList), GetParam().status == kListReplaced ? kResetList : kOldList));
  EXPECT_EQ(run->error_output(), "");
  // The last screen stays, and the terminal is handed back as it was found.
  ExpectText(*run, kPrompt);
  EXPECT_EQ(run->Row(testing_support::kEntryRow), Blank());
  EXPECT_TRUE(run->cursor_visible());
  EXPECT_TRUE(SameModes(run->modes_now(), run->modes_before()));
  // Puts the pen back to its default, turns line wrapping on and shows the cursor. These must be
  // the very last bytes, because anything sent after them could change the terminal again.
  EXPECT_TRUE(run->output().ends_with("\x1b[0m\x1b[?7h\x1b[?25h"));
}

// The control bytes are Backspace (\x7f), Ctrl-U (\x15), which erases the line, and Ctrl-W (\x17),
// which erases a word. In "corrected", "tulpi" loses two characters and becomes "tul", and "ip"
// completes it to "tulip". A space before the word is forgiven, while one inside it counts.
INSTANTIATE_TEST_SUITE_P(
    Typed, Entries,
    // The full cases are the unit tests' (accepted entries, the entry
    // editor); these prove the keyboard, the editor and the check are wired.
    testing::Values(Outcome{"capitalised", "Tulip\r", kListReplaced},
                    Outcome{"line_feed", "tulip\n", kListReplaced},
                    Outcome{"corrected", "tulpi\x7f\x7fip\r", kListReplaced},
                    Outcome{"erased_whole", "daisy\x15tulip\r", kListReplaced},
                    // The space bar pressed twice: the second press reaches
                    // the password screen, before anything was typed.
                    Outcome{"space_bar_pressed_twice", " tulip\r", kListReplaced},
                    Outcome{"space_inside_counts", "tu lip\r", kListKept},
                    Outcome{"word_erased", "rose\x17tulip\r", kListReplaced},
                    Outcome{"escape_then_enter_at_once", "tulip\x1b\r", kListReplaced},
                    Outcome{"mixed_case", "tUlip\r", kListKept},
                    Outcome{"empty", "\r", kListKept}),
    [](const auto& info) { return std::string(info.param.name); });

// The cursor shows how much has been typed: an erasure moves it back.
TEST_F(ScoreReset, ErasingMovesTheCursorBack) {
  auto run = Start();
  ASSERT_TRUE(ReachPassword(*run)) << run->output();
  const int start = reset::kEntryAt.column;
  ASSERT_TRUE(testing_support::TypeIntoEntry(*run, "ab cd"));
  ASSERT_TRUE(run->WaitFor([&] { return run->cursor().second == start + 5; }));
  struct Erasure {
    const char* key;
    int column;  // where the cursor then stands
  };
  // The erasures act on the same entry in turn, so their order matters. "ab cd" stands at start +
  // 5; Ctrl-W takes "cd" and leaves "ab " at start + 3; Backspace takes the space, start + 2;
  // Ctrl-U takes the rest, back to the start.
  for (const Erasure& erasure : {Erasure{"\x17", start + 3}, Erasure{"\x7f", start + 2},
                                 Erasure{"\x15", start}}) {
    run->Type(erasure.key);
    EXPECT_TRUE(run->WaitFor([&] { return run->cursor().second == erasure.column; }))
        << testing::PrintToString(std::string(erasure.key)) << ": the cursor stands at "
        << run->cursor().second << ", not " << erasure.column;
    EXPECT_EQ(run->cursor().first, testing_support::kEntryRow);
  }
  // Shows that the erasures emptied the entry itself and did not only move the cursor: a letter
  // left over from "ab cd" would have the password refused.
  run->Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(*run, kListReplaced));
}

TEST_F(ScoreReset, NoCharacterOfTheEntryIsSentToTheTerminal) {
  auto run = Start();
  ASSERT_TRUE(ReachPassword(*run)) << run->output();
  // The search begins after the prompt, whose own words hold some of the password's letters and
  // would be found at once.
  const std::size_t prompt_end = run->output().find(kPrompt.text) + kPrompt.text.size();
  run->Type("Tulip\r");
  ASSERT_TRUE(testing_support::ExitsWith(*run, kListReplaced));
  const std::string after = run->output().substr(prompt_end);
  // Either case of each letter counts, as the entry was typed with a capital. The check depends on
  // the control sequences sent after the prompt holding none of these letters; a new sequence that
  // ends in one of them would fail it.
  for (char c : std::string("tulip")) {
    EXPECT_EQ(after.find(c), std::string::npos) << c;
    EXPECT_EQ(after.find(static_cast<char>(std::toupper(c))), std::string::npos) << c;
  }
}

TEST_F(ScoreReset, EndsTheSameWayWhenTheForegroundIsLeftAtBrightWhite) {
  auto run = Start();
  ASSERT_TRUE(ReachPassword(*run)) << run->output();
  run->Type("wrong\r");
  ASSERT_TRUE(testing_support::ExitsWith(*run, kListKept));
  // The last pen before the terminal is handed back is bright white.
  const std::string& out = run->output();
  // A pen with colours begins "\x1b[0;", so the last "\x1b[0m" is the plain reset of the hand-back
  // and not a pen of the screen.
  const std::size_t hand_back = out.rfind("\x1b[0m");
  const std::size_t last_pen = out.rfind(";40m", hand_back);
  // ";40m" is four bytes and "\x1b[0;97" the six before it, so the ten bytes from last_pen - 6 are
  // the whole sequence: bright white on black.
  EXPECT_EQ(out.substr(last_pen - 6, 10), "\x1b[0;97;40m");
}

TEST_F(ScoreReset, UsesTheTopLeftOfALargerTerminal) {
  auto run = Start(Sized(50, 132));
  ASSERT_TRUE(testing_support::Shows(*run, kInstruction));
  ExpectText(*run, kTitle);
  // This cell lies outside the 80 columns and 25 rows that the screens use, and must be black like
  // the rest.
  EXPECT_EQ(run->Cell(40, 100).background, 0);
}

// Every cell of the least terminal's rows: text and colour.
std::vector<std::string> Cells(const TerminalRun& run) {
  // A row becomes its text, a bar, and then a pair such as " 5/0" for each cell, so that comparing
  // two strings compares text, foreground and background at once. Only the least terminal's rows
  // are taken, which gives terminals of 25, 24 and 23 rows results of the same length.
  std::vector<std::string> cells;
  for (int row = 1; row <= testing_support::kLeastRows; ++row) {
    std::string line = run.Row(row) + " |";
    for (int column = 1; column <= testing_support::kLeastColumns; ++column) {
      const auto cell = run.Cell(row, column);
      line += ' ';
      line += std::to_string(cell.foreground);
      line += '/';
      line += std::to_string(cell.background);
    }
    cells.push_back(line);
  }
  return cells;
}

// The common 80x24 and the least that fits, 80x23, show both screens
// exactly as 80x25 does, with nothing scrolled away.
TEST_F(ScoreReset, BothScreensAreTheSameOnEveryTerminalOfAtLeast80By23) {
  std::vector<std::string> title_at_80x25;
  std::vector<std::string> password_at_80x25;
  // The 25 rows must come first: that pass fills the two references with which the later ones are
  // compared.
  for (const int rows : {25, 24, testing_support::kLeastRows}) {
    auto run = Start(Sized(rows, 80));
    ASSERT_TRUE(testing_support::Shows(*run, kInstruction)) << rows << " rows";
    // Both texts are waited for, since the cells are read straight afterwards and a half-drawn
    // title would differ from the reference.
    ASSERT_TRUE(testing_support::Shows(*run, kTitle)) << rows << " rows";
    const auto title = Cells(*run);
    run->Type(" ");
    ASSERT_TRUE(testing_support::Shows(*run, kPrompt)) << rows << " rows";
    ASSERT_TRUE(testing_support::TypeIntoEntry(*run, "tulip"));
    // Taken after the echo of five keys, so the comparison also covers what an entry under way
    // leaves on its row.
    const auto password = Cells(*run);
    run->Type("\r");
    EXPECT_TRUE(testing_support::ExitsWith(*run, kListReplaced)) << rows << " rows";
    if (rows == 25) {
      title_at_80x25 = title;
      password_at_80x25 = password;
    } else {
      EXPECT_EQ(title, title_at_80x25) << rows << " rows";
      EXPECT_EQ(password, password_at_80x25) << rows << " rows";
    }
  }
}

struct Command {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string starts;  // what standard output or error begins with
};

void PrintTo(const Command& value, std::ostream* out) { *out << value.name; }

// These runs end without a key being typed, so the tests wait for the exit and for no screen.
class CommandLine : public ScoreReset, public testing::WithParamInterface<Command> {};

TEST_P(CommandLine, AnswersWithoutTheScreen) {
  auto run = Start(WithArguments(GetParam().arguments));
  EXPECT_TRUE(testing_support::ExitsWith(*run, GetParam().status));
  // Joins what came to the terminal and what came on standard error, so a case need not say which
  // of the two its answer uses.
  const std::string said = run->output() + run->error_output();
  EXPECT_TRUE(said.starts_with(GetParam().starts)) << said;
  // An escape byte would mean that the screen was drawn, or that an argument's control characters
  // were passed on to the terminal as they are.
  EXPECT_EQ(said.find("\x1b"), std::string::npos);
  EXPECT_TRUE(Holds(*run, File(kList), kOldList));
}

// Help and version end with kListReplaced although the list stays as it was, so that status also
// serves as plain success. Of two arguments the second is the one refused. In "escapes" the bytes
// \x1b and \x07 must come back in octal, as \033 and \007.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLine,
    testing::Values(
        Command{"help", {"--help"}, kListReplaced, "Usage: score-reset"},
        Command{"short_help", {"-h"}, kListReplaced, "Usage: score-reset"},
        Command{"check_with_more", {"--check", "--help"}, kCannotStart,
                "score-reset: unexpected argument '--help'"},
        Command{"version", {"--version"}, kListReplaced, "score-reset 1."},
        Command{"unknown", {"--force"}, kCannotStart, "score-reset: unexpected argument '--force'"},
        Command{"two", {"--help", "--version"}, kCannotStart,
                "score-reset: unexpected argument '--version'"},
        Command{"escapes", {"\x1b]0;owned\x07"}, kCannotStart,
                "score-reset: unexpected argument '\\033]0;owned\\007'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every name in the directory, with what could have changed of it.
std::string Listing(const std::string& directory) {
  // A directory is read in no particular order; the set sorts the lines, so that two listings of
  // an unchanged directory are equal.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    struct stat status;
    // lstat describes a link itself and not its target, so a link replaced by a plain file shows
    // in the mode.
    EXPECT_EQ(lstat(entry.path().c_str(), &status), 0);
    // The modification time and the link count are there for changes that leave name and size
    // alone, such as a file written again with the same bytes.
    names.insert(entry.path().filename().string() + " " + std::to_string(status.st_mode) + " " +
                 std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_nsec) +
                 " " + std::to_string(status.st_nlink));
  }
  std::string listing;
  for (const auto& name : names) listing += name + "\n";
  return listing;
}

// `arrange` works on a directory that already holds the fixture's list and setting, so each case
// makes only its own difference. `said` is the whole answer where a run could start, and only the
// beginning of it where one is refused.
struct CheckCase {
  const char* name;
  std::function<void(const testing_support::TempDirectory&)> arrange;
  int status;
  std::string said;  // standard output and standard error together
};

void PrintTo(const CheckCase& value, std::ostream* out) { *out << value.name; }

class Check : public ScoreReset, public testing::WithParamInterface<CheckCase> {};

// --check says what a run would do, or refuses as a run would, and touches
// nothing: no screen, no file, not even what a crash left.
TEST_P(Check, SaysWhatARunWouldDoAndTouchesNothing) {
  GetParam().arrange(directory_);
  // What an interrupted setter leaves beside its setting, which a run would
  // put back where the setting is missing.
  WriteFileBytes(File("." + kSetting + ".score-reset-new.0123456789abcdef"), "left");
  // Taken after the leftover file is written, so that file too must survive the check unchanged.
  const std::string before = Listing(directory_.path());
  const auto checked =
      testing_support::RunPiped({SCORE_RESET_PROGRAM, "--check"}, directory_.path(), "");
  EXPECT_EQ(checked.status, GetParam().status);
  std::string said = checked.output + checked.errors;
  // The user's name differs between machines, so it is folded to ME, as the expected texts have
  // it. Searching with "by " in front leaves alone the same letters elsewhere, as in a file name.
  const std::string me = "by " + base::DescribeUser(geteuid());
  for (auto at = said.find(me); at != std::string::npos; at = said.find(me, at)) {
    said.replace(at, me.size(), "by ME");
  }
  // A refusal's whole words are a run's, compared below.
  EXPECT_TRUE(said.starts_with(GetParam().said)) << said;
  if (GetParam().status == kListReplaced) {
    EXPECT_EQ(said, GetParam().said);
  }
  EXPECT_EQ(Listing(directory_.path()), before);
  // A run would go on to its screens here and wait for keys, so there is no refusal to compare.
  if (GetParam().status == kListReplaced) return;
  // A refusal is the one a run gives, word for word.
  auto run = Start();
  EXPECT_TRUE(testing_support::ExitsWith(*run, GetParam().status));
  // The run meets the directory as --check met it, which the two listings above compare, so the
  // same state must bring the same words.
  EXPECT_EQ(run->error_output(), checked.errors);
}

// The name a crashed score-reset-passwd leaves the old setting under.
const std::string kSettingLeftBehind =
    files::RewriteName(kSetting, setting::kRewriteTag, "old", "0123456789abcdef");

// What --check says where a run could start, up to how it would write the
// list.
const std::string kReady =
    "score-reset: ready: run here by ME, it would take the password from " + kSetting + ", "
    "owned by ME, and ";

INSTANTIATE_TEST_SUITE_P(
    Cases, Check,
    testing::Values(
        CheckCase{"a_list", [](const auto&) {}, kListReplaced,
                  kReady + "replace " + kList + " by a rename\n"},
        CheckCase{"no_list",
                  [](const auto& directory) {
                    // An ASSERT inside these lambdas leaves the lambda alone: a failed arrangement
                    // is reported, and the test body still goes on.
                    ASSERT_EQ(unlink(directory.File(kList).c_str()), 0);
                  },
                  kListReplaced,
                  kReady + "make " + kList + ", which is absent\n"},
        CheckCase{"a_link",
                  [](const auto& directory) {
                    // The list moves to quest.seq and a link takes over its name, so the answer
                    // has to name both.
                    ASSERT_EQ(rename(directory.File(kList).c_str(),
                                     directory.File("quest.seq").c_str()),
                              0);
                    // The target is relative, so the link finds quest.seq beside it wherever the
                    // scratch directory lies.
                    ASSERT_EQ(symlink("quest.seq", directory.File(kList).c_str()), 0);
                  },
                  kListReplaced,
                  kReady + "replace " + kList + " (a link to quest.seq) by a rename\n"},
        // What a crashed score-reset-passwd left: the setting under its
        // second name alone, which a run puts back first.
        CheckCase{"a_setting_left_under_its_second_name",
                  [](const auto& directory) {
                    // Nothing is left under the setting's own name. --check has to announce that a
                    // run would put it back, while the listings show that it does not do so
                    // itself.
                    ASSERT_EQ(rename(directory.File(kSetting).c_str(),
                                     directory.File(kSettingLeftBehind).c_str()),
                              0);
                  },
                  kListReplaced,
                  "score-reset: ready: run here by ME, it would first put back " + kSetting +
                      " from " + kSettingLeftBehind + ", then take the password from " +
                      kSetting + ", owned by ME, and replace " + kList + " by a rename\n"},
        CheckCase{"no_setting",
                  [](const auto& directory) {
                    ASSERT_EQ(unlink(directory.File(kSetting).c_str()), 0);
                  },
                  kCannotStart,
                  "score-reset: cannot read " + kSetting + ": No such file or directory\n"
                  "hint: you can set the password: score-reset-passwd\n"},
        CheckCase{"a_changeable_setting",
                  [](const auto& directory) {
                    // Mode 0620 lets the group write the file, and that alone must bring the
                    // refusal. The expected text ends where the reason begins.
                    ASSERT_EQ(chmod(directory.File(kSetting).c_str(), 0620), 0);
                  },
                  kCannotStart, "score-reset: " + kSetting + " is not trusted: "},
        CheckCase{"a_plain_word",
                  [](const auto& directory) {
                    // The file can be read and its key is known, so the refusal concerns the
                    // value, and ":1:" names the line it stands on.
                    WriteFileBytes(directory.File(kSetting),
                                   "reset_password = tulip\n");
                  },
                  kCannotStart,
                  "score-reset: " + kSetting + ":1: reset_password is not a password hash"},
        CheckCase{"a_list_that_is_a_directory",
                  [](const auto& directory) {
                    ASSERT_EQ(unlink(directory.File(kList).c_str()), 0);
                    // A directory in the list's place cannot be replaced as a file would be, and
                    // --check must find this out without trying the rewrite.
                    ASSERT_EQ(mkdir(directory.File(kList).c_str(), 0755), 0);
                  },
                  kCannotStart, "score-reset: cannot rewrite " + kList + ": Is a directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer that never reached its reader is a failure like any other: a
// script must not take silence for "ready".
TEST_F(ScoreReset, CheckSaysWhenItsAnswerCannotBeWritten) {
  // Every write to /dev/full fails with "No space left on device", so the answer is lost while
  // standard error still works.
  const auto checked = testing_support::RunPiped({SCORE_RESET_PROGRAM, "--check"},
                                                 directory_.path(), "", "/dev/full");
  EXPECT_EQ(checked.status, kCannotStart);
  EXPECT_EQ(checked.errors, "score-reset: write error: No space left on device\n");
  EXPECT_EQ(ReadFileBytes(File(kList)), kOldList);
}

// The user the tests run as, as the messages name it.
std::string Me() { return base::DescribeUser(geteuid()); }

// Under su -c the terminal is no controlling terminal of the program's:
// Ctrl-C would reach su instead, so the program says how to switch user,
// in ways that work, for the user it runs as.
TEST_F(ScoreReset, RefusesATerminalThatIsNotItsControllingOne) {
  testing_support::RunOptions options;
  options.controlling_terminal = false;
  auto run = Start(options);
  EXPECT_TRUE(testing_support::ExitsWith(*run, kCannotStart));
  // The whole text is compared, so the hints and their order count too. The one for sudo is
  // expected only where /usr/bin/sudo can be executed, so the test holds on machines with and
  // without it.
  EXPECT_EQ(run->error_output(),
            "score-reset: the terminal is not this session's, as under su -c\n"
            "hint: you can log in as " +
                Me() + ", then run score-reset: su - " + Me() +
                "\n"
                "hint: " +
                base::Person(0, "root") + " can run it on this terminal: runuser -u " + Me() +
                " -- score-reset\n" +
                (access("/usr/bin/sudo", X_OK) == 0
                     ? "hint: " + base::Person(0, "root") + " can run it with sudo: sudo -u " +
                           Me() + " score-reset\n"
                     : ""));
  // The refusal has to come before the first drawing: not one byte may have reached the terminal.
  EXPECT_EQ(run->output(), "");
  EXPECT_TRUE(Holds(*run, File(kList), kOldList));
  EXPECT_TRUE(SameModes(run->modes_now(), run->modes_before()));
}

TEST_F(ScoreReset, WorksFromAPipeWithTheSameBytes) {
  auto run = Start();
  ASSERT_TRUE(ReachPassword(*run)) << run->output();
  run->Type("tulip\r");
  ASSERT_TRUE(testing_support::ExitsWith(*run, kListReplaced));
  const std::string on_terminal = run->output();

  // The first run has already reset the list. Without the old one back in place, a piped run that
  // wrote nothing would pass all the same.
  WriteFileBytes(directory_.File(kList), kOldList);
  // The leading space answers the title screen and the rest is the entry. All of it is in the pipe
  // at once, whereas on the terminal the keys were sent screen by screen.
  const auto piped =
      testing_support::RunPiped({SCORE_RESET_PROGRAM}, directory_.path(), " tulip\r");
  EXPECT_EQ(piped.status, kListReplaced);
  EXPECT_TRUE(Holds(*run, File(kList), kResetList));
  EXPECT_EQ(piped.output, on_terminal);
  EXPECT_EQ(piped.errors, "");
}

TEST_F(ScoreReset, AScreenThatCannotBeWrittenAtAllIsAFailureToStart) {
  testing_support::RunOptions options;
  // Only the output is sent to /dev/full; the keyboard is still the terminal, whose modes must be
  // as before once the program has given up.
  options.output_file = "/dev/full";
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotStart));
  EXPECT_EQ(run.error_output(),
            "score-reset: cannot write to the screen: No space left on device\n");
  EXPECT_TRUE(Holds(run, File(kList), kOldList));
  EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before()));
}

TEST_F(ScoreReset, AKeyboardTerminalEchoesNothingWhenTheScreenIsAFile) {
  testing_support::RunOptions options;
  options.output_file = directory_.File("screen.log");
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  // The screen goes to the file; the terminal is the keyboard alone.
  const std::string screen = directory_.File("screen.log");
  // The terminal receives nothing in this run, so Shows would wait in vain and the file is read
  // again and again instead. Exists comes first because the file may not have been made yet.
  ASSERT_TRUE(run.WaitFor([&] {
    return testing_support::Exists(screen) &&
           ReadFileBytes(screen).find(kInstruction.text) != std::string::npos;
  }));
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor([&] {
    return ReadFileBytes(screen).find(kPrompt.text) != std::string::npos;
  }));
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_TRUE(Holds(run, File(kList), kResetList));
  // The terminal driver echoed none of what was typed.
  EXPECT_EQ(run.output(), "");
  EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before()));
}

TEST_F(ScoreReset, EndOfInputFromAPipeKeepsTheList) {
  // The input ends at three points: at once, within the entry after the space that opens it, and
  // after keys that the title ignores. All three must give the same status and the same message.
  for (const char* input : {"", " tul", "abc"}) {
    const auto piped = testing_support::RunPiped({SCORE_RESET_PROGRAM}, directory_.path(), input);
    EXPECT_EQ(piped.status, kListKept) << input;
    // A piped run is over when RunPiped returns, so the overload that takes a finished account is
    // used.
    EXPECT_TRUE(Holds(File(kList), kOldList, testing_support::Account(piped)));
    EXPECT_EQ(piped.errors,
              "score-reset: the keyboard was closed before the password was "
              "entered; " + kList + " is unchanged\n");
  }
}

}  // namespace
