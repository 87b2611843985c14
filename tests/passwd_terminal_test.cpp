// score-reset-passwd on a pseudo-terminal and from a pipe, and the setting it
// writes as the real score-reset takes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/user_names.h"
#include "base/hint.h"
#include "setting/password_setting.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/needs_root.h"
#include "tests/piped_run.h"
#include "tests/password_hash.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"
#include "tests/test_users.h"

namespace {

using testing_support::kListKept;
using testing_support::kListReplaced;
using testing_support::Holds;
using testing_support::kList;
using testing_support::kSetting;
using testing_support::Exists;
using testing_support::ReadFileBytes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;
using testing_support::kOther;
using testing_support::kPlayer;
using testing_support::kPasswordSet;
using testing_support::kPasswordRefused;
using testing_support::kCannotSetPassword;

const std::string kFirst = "New reset password: ";
// How the messages name kOther, a user without a name.
const std::string kOtherUser = "uid " + std::to_string(kOther);
const std::string kSecond = "Retype the password: ";
// Said before the first entry.
const std::string kRule =
    "The reset password is 5 to 64 letters a to z; score-reset takes it\r\n"
    "in lower case, in upper case, or with a capital first letter.\r\n";

class SetPassword : public testing::Test {
 protected:
  // Run, as meant, where the score list is.
  SetPassword() { WriteFileBytes(directory_.File(kList), "old"); }
  std::string Conf() const { return directory_.File(kSetting); }

  // Runs `command` from a pipe; gives its exit status and keeps what it
  // wrote, for Output() and Errors().
  int Piped(const std::string& input, const std::vector<std::string>& command) {
    last_ = testing_support::RunPiped(command, directory_.path(), input);
    return last_.status;
  }
  int SetByPipe(const std::string& input) {
    return Piped(input, {SCORE_RESET_PASSWD_PROGRAM});
  }
  // What score-reset makes of an entry against the setting now written.
  int ScoreResetTakes(const std::string& entry) {
    WriteFileBytes(directory_.File(kList), "old");
    return Piped(" " + entry + "\r", {SCORE_RESET_PROGRAM});
  }
  const std::string& Output() const { return last_.output; }
  const std::string& Errors() const { return last_.errors; }

  testing_support::TempDirectory directory_;
  testing_support::PipedRun last_{};
};

TEST_F(SetPassword, AtTheTerminalEchoesNothingAndWritesAPrivateFile) {
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path());
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kFirst); }));
  run.Type("tulip\r");
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kSecond); }));
  run.Type("TULIP\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kPasswordSet));

  // Nothing but the prompts, line ends and the closing line reached the
  // terminal.
  EXPECT_EQ(run.output(), kRule + kFirst + "\r\n" + kSecond + "\r\n" +
                              "score-reset-passwd: " + kSetting + " now holds the "
                              "reset password.\r\nscore-reset takes it in lower case, "
                              "upper case, or with a capital first letter.\r\n");
  EXPECT_TRUE(run.modes_now().c_lflag == run.modes_before().c_lflag);

  struct stat status_of;
  ASSERT_EQ(stat(Conf().c_str(), &status_of), 0);
  EXPECT_EQ(status_of.st_mode & 07777, 0600u);
  const std::string text = ReadFileBytes(Conf());
  EXPECT_TRUE(text.starts_with("# ")) << text;
  EXPECT_NE(text.find("\nreset_password = $y$"), std::string::npos) << text;
  EXPECT_EQ(text.find("tulip"), std::string::npos);
  EXPECT_EQ(text.find("TULIP"), std::string::npos);
}

// Under su -c the program has no controlling terminal, but its standard
// input is the terminal: it asks there, unseen, as at a login.
TEST_F(SetPassword, AsksAtTheTerminalOfStandardInputWithoutAControllingOne) {
  testing_support::RunOptions options;
  options.controlling_terminal = false;
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kFirst); }))
      << run.error_output();
  run.Type("tulip\r");
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kSecond); }));
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kPasswordSet));
  EXPECT_EQ(run.output().find("tulip"), std::string::npos) << run.output();
  EXPECT_EQ(ScoreResetTakes("Tulip"), kListReplaced) << Errors();
}

// Standard input opened for reading alone, as a redirection from the
// terminal's device would open it: prompts written there could go nowhere,
// so the word is not asked for.
TEST_F(SetPassword, WithoutAControllingTerminalNeedsOneItMayWriteTo) {
  testing_support::RunOptions options;
  options.controlling_terminal = false;
  options.input_read_only = true;
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
  EXPECT_TRUE(testing_support::ExitsWith(run, kPasswordRefused));
  EXPECT_EQ(run.error_output(),
            "score-reset-passwd: cannot open the terminal: No such device or address; run "
            "it from a login shell, or give the word as two lines on standard input from a "
            "pipe\n");
  EXPECT_EQ(run.output(), "");
  EXPECT_FALSE(Exists(Conf()));
}

TEST_F(SetPassword, TheSettingIsTheOneScoreResetTakesInItsThreeForms) {
  ASSERT_EQ(SetByPipe("Tulip\ntulip\n"), kPasswordSet) << Errors();
  EXPECT_EQ(Output(),
            "score-reset-passwd: " + kSetting + " now holds the reset password.\n"
            "score-reset takes it in lower case, upper case, or with a capital "
            "first letter.\n");
  for (const char* accepted : {"tulip", "TULIP", "Tulip"}) {
    EXPECT_EQ(ScoreResetTakes(accepted), kListReplaced) << accepted;
  }
  for (const char* refused : {"tUlip", "tulips", "tuli", "daisy"}) {
    EXPECT_EQ(ScoreResetTakes(refused), kListKept) << refused;
    EXPECT_TRUE(Holds(directory_.File(kList), "old", testing_support::Account(last_)));
  }
}

struct Refusal {
  const char* name;
  std::string input;
  std::string message;
};

void PrintTo(const Refusal& value, std::ostream* out) { *out << value.name; }

class Refused : public SetPassword, public testing::WithParamInterface<Refusal> {};

TEST_P(Refused, WritesNothing) {
  WriteFileBytes(Conf(), "# before\n");
  EXPECT_EQ(SetByPipe(GetParam().input), kPasswordRefused);
  EXPECT_EQ(Errors(), "score-reset-passwd: " + GetParam().message +
                          "; nothing was written\n");
  EXPECT_TRUE(Holds(Conf(), "# before\n", testing_support::Account(last_)));
}

INSTANTIATE_TEST_SUITE_P(
    Words, Refused,
    testing::Values(
        Refusal{"different", "tulip\ndaisy\n", "the two entries differ"},
        Refusal{"second_extends_first", "tulip\ntulips\n", "the two entries differ"},
        Refusal{"digit", "tul1p\ntul1p\n",
                "the password must be made of the letters a to z only"},
        Refusal{"space", "tu lip\ntu lip\n",
                "the password must be made of the letters a to z only"},
        Refusal{"short", "tuli\ntuli\n", "the password must have at least 5 letters"},
        // One past the longest: never kept cut to the longest.
        Refusal{"long", std::string(65, 'q') + "\n" + std::string(65, 'q') + "\n",
                "the password must have at most 64 letters"},
        Refusal{"only_once", "tulip\n",
                "the input ended before both entries"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetPassword, TakesPipedLinesEndingInCrLfOrNotEndingAtAll) {
  for (const char* input : {"tulip\r\ntulip\r\n", "tulip\ntulip", "tulip\r\ntulip"}) {
    EXPECT_EQ(SetByPipe(input), kPasswordSet) << input << ": " << Errors();
    EXPECT_EQ(ScoreResetTakes("tulip"), kListReplaced) << input;
  }
}

// The status says what became of the setting: it is set, and stderr says
// what could not be written.
TEST_F(SetPassword, AClosingLineThatCannotBeWrittenIsSaidTheStatusSayingThePasswordIsSet) {
  last_ = testing_support::RunPiped({SCORE_RESET_PASSWD_PROGRAM}, directory_.path(),
                                   "tulip\ntulip\n", "/dev/full");
  EXPECT_EQ(last_.status, kPasswordSet);
  EXPECT_EQ(Errors(), "score-reset-passwd: the password was set, but this could not "
                      "be said: No space left on device\n");
  EXPECT_EQ(ScoreResetTakes("tulip"), kListReplaced);
}

TEST_F(SetPassword, KeepsTheCommentsOfTheFileItReplaces) {
  WriteFileBytes(Conf(), "# game: quest\nreset_password = $y$old\n# ask Ann\n");
  ASSERT_EQ(chmod(Conf().c_str(), 0644), 0);
  ASSERT_EQ(SetByPipe("daisy\ndaisy\n"), kPasswordSet) << Errors();
  const std::string text = ReadFileBytes(Conf());
  EXPECT_NE(text.find("\n# game: quest\n# ask Ann\nreset_password = $y$"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("$y$old"), std::string::npos);
  // Its read bits are kept.
  struct stat status_of;
  ASSERT_EQ(stat(Conf().c_str(), &status_of), 0);
  EXPECT_EQ(status_of.st_mode & 07777, 0644u);
  EXPECT_EQ(ScoreResetTakes("Daisy"), kListReplaced);
}

// A line that score-reset would refuse would make the new setting useless:
// it is left out, and said so.
TEST_F(SetPassword, LeavesOutAndNamesTheLinesScoreResetWouldRefuse) {
  WriteFileBytes(Conf(),
                 "# game: quest\nreset_pasword = $y$old\nReset_Password = $y$old\n"
                 "reset_password: $y$old\nreset_password = $y$old\n");
  ASSERT_EQ(chmod(Conf().c_str(), 0644), 0);
  ASSERT_EQ(SetByPipe("daisy\ndaisy\n"), kPasswordSet) << Errors();
  EXPECT_EQ(Errors(),
            "score-reset-passwd: note: line 2 of the old " + kSetting + " was left out: "
            "unknown key \"reset_pasword\": " +
            setting::KnownKeys() + "\n"
            "score-reset-passwd: note: line 3 of the old " + kSetting + " was left out: "
            "unknown key \"Reset_Password\": " +
            setting::KnownKeys() + "\n"
            "score-reset-passwd: note: line 4 of the old " + kSetting + " was left out: "
            "expected \"reset_password = HASH\"\n");
  const std::string text = ReadFileBytes(Conf());
  EXPECT_EQ(text.find("$y$old"), std::string::npos) << text;
  EXPECT_NE(text.find("\n# game: quest\nreset_password = $y$"), std::string::npos) << text;
  EXPECT_EQ(ScoreResetTakes("daisy"), kListReplaced) << Errors();
}

TEST_F(SetPassword, CtrlCHandsTheTerminalBack) {
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path());
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kFirst); }));
  run.Type("tul\x03");
  EXPECT_TRUE(testing_support::EndsBySignal(run, SIGINT));
  const termios before = run.modes_before();
  const termios after = run.modes_now();
  EXPECT_EQ(std::memcmp(&before.c_cc, &after.c_cc, sizeof before.c_cc), 0);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_FALSE(Exists(Conf()));
}

TEST_F(SetPassword, CtrlDAtAnEmptyPromptEndsWithNothingWritten) {
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path());
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kFirst); }));
  run.Type("\x04");
  EXPECT_TRUE(testing_support::ExitsWith(run, kPasswordRefused));
  // The message that follows starts on a line of its own, as passwd's does.
  EXPECT_TRUE(run.output().ends_with(kFirst + "\r\n")) << run.output();
  EXPECT_TRUE(testing_support::SameModes(run.modes_now(), run.modes_before()));
  EXPECT_FALSE(Exists(Conf()));
}

// Only at an empty prompt does Ctrl-D end the input; inside a word it is
// ignored, as any other control key is.
TEST_F(SetPassword, CtrlDInsideAWordGoesOn) {
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path());
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kFirst); }));
  run.Type("tul\x04ip\r");
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kSecond); }))
      << run.output() << run.error_output();
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kPasswordSet));
  EXPECT_EQ(ScoreResetTakes("tulip"), kListReplaced) << Errors();
}

// At the terminal a slip is met as passwd meets it: the rule is said before
// the first entry, a word that breaks it is refused at once, and the word is
// asked for again, three tries in all.
struct Slip {
  const char* name;
  std::vector<std::string> typed;  // one line each
  std::string said;                // on the terminal before the next try
};

void PrintTo(const Slip& value, std::ostream* out) { *out << value.name; }

class Slips : public SetPassword, public testing::WithParamInterface<Slip> {};

TEST_P(Slips, AreMetWithTheReasonAndAnotherTry) {
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path());
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kRule + kFirst); }));
  std::size_t prompts = 1;
  for (const std::string& line : GetParam().typed) {
    // Each line answers a prompt of its own.
    ASSERT_TRUE(run.WaitFor([&] {
      std::size_t seen = 0;
      for (std::size_t at = 0; (at = run.output().find("password: ", at)) != std::string::npos;
           ++at) {
        ++seen;
      }
      return seen == prompts;
    })) << run.output();
    run.Type(line + "\r");
    ++prompts;
  }
  EXPECT_TRUE(testing_support::ExitsWith(run, kPasswordSet));
  EXPECT_NE(run.output().find(GetParam().said + "; try again.\r\n" + kFirst),
            std::string::npos)
      << run.output();
  EXPECT_EQ(ScoreResetTakes("lilac"), kListReplaced);
}

INSTANTIATE_TEST_SUITE_P(
    AtTheTerminal, Slips,
    testing::Values(
        Slip{"too_short", {"tulp", "lilac", "lilac"},
             "the password must have at least 5 letters"},
        Slip{"digits", {"tulip1", "lilac", "lilac"},
             "the password must be made of the letters a to z only"},
        Slip{"a_space", {"tu lip", "lilac", "lilac"},
             "the password must be made of the letters a to z only"},
        Slip{"entries_that_differ", {"tulip", "tulips", "lilac", "lilac"},
             "the two entries differ"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetPassword, ThreeSlipsEndTheRunWithNothingWritten) {
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path());
  for (int tried = 0; tried < 3; ++tried) {
    ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kFirst); }));
    run.Type("tul1p\r");
  }
  EXPECT_TRUE(testing_support::ExitsWith(run, kPasswordRefused));
  EXPECT_EQ(run.error_output(), "score-reset-passwd: the password must be made of the "
                                "letters a to z only; nothing was written\n");
  EXPECT_FALSE(Exists(Conf()));
}

// From a pipe every line is meant: one try, as before.
TEST_F(SetPassword, FromAPipeTakesOneTry) {
  EXPECT_EQ(SetByPipe("tulp\nlilac\nlilac\n"), kPasswordRefused);
  EXPECT_EQ(Errors(), "score-reset-passwd: the password must have at least 5 letters; "
                      "nothing was written\n");
  EXPECT_FALSE(Exists(Conf()));
}

TEST_F(SetPassword, SaysWhenThereIsNoScoreListBesideTheSetting) {
  ASSERT_EQ(unlink(directory_.File(kList).c_str()), 0);
  ASSERT_EQ(SetByPipe("tulip\ntulip\n"), kPasswordSet) << Errors();
  EXPECT_EQ(Errors(), "score-reset-passwd: note: no " + kList +
                          " here: set the password where the list is\n");
  EXPECT_TRUE(Exists(Conf()));
  WriteFileBytes(directory_.File(kList), "old");
  ASSERT_EQ(SetByPipe("tulip\ntulip\n"), kPasswordSet) << Errors();
  EXPECT_EQ(Errors().find("no " + kList + " here"), std::string::npos) << Errors();
}

// A second set-up would otherwise replace a password that others may use
// without a word: whose it was is said before the new word is asked for.
TEST_F(SetPassword, SaysWhosePasswordItReplaces) {
  const std::string mine = base::DescribeUser(geteuid());
  struct Case {
    const char* name;
    std::string old_text;  // none where empty
    std::string said;
  } cases[] = {
      {"no setting", "", ""},
      {"a password of mine", testing_support::SettingFor("tulip"),
       "score-reset-passwd: note: this replaces " + mine + "'s password in " + kSetting +
           "\n"},
      {"comments alone", "# nothing yet\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Conf());
    if (!c.old_text.empty()) WriteFileBytes(Conf(), c.old_text);
    ASSERT_EQ(SetByPipe("daisy\ndaisy\n"), kPasswordSet) << Errors();
    EXPECT_EQ(Errors(), c.said);
  }
}

TEST_F(SetPassword, AnswersHelpVersionAndUsageErrors) {
  EXPECT_EQ(Piped("", {SCORE_RESET_PASSWD_PROGRAM, "--help"}), 0);
  EXPECT_TRUE(Output().starts_with("Usage: "));
  EXPECT_EQ(Piped("", {SCORE_RESET_PASSWD_PROGRAM, "--version"}), 0);
  EXPECT_TRUE(Output().starts_with("score-reset-passwd 1."));
  for (const char* program : {SCORE_RESET_PASSWD_PROGRAM, SCORE_RESET_PROGRAM}) {
    for (const char* option : {"--help", "--version"}) {
      const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
      last_ = testing_support::RunPiped({program, option}, directory_.path(), "", "/dev/full");
      EXPECT_EQ(last_.status, kCannotSetPassword) << option;
      EXPECT_EQ(Errors(), name + ": write error: No space left on device\n") << option;
    }
  }
  EXPECT_EQ(Piped("", {SCORE_RESET_PASSWD_PROGRAM, "tulip"}), 2);
  EXPECT_TRUE(Errors().starts_with("score-reset-passwd: unexpected argument 'tulip'"));
  EXPECT_EQ(Piped("", {SCORE_RESET_PASSWD_PROGRAM, "--help", "--version"}), 2);
  EXPECT_TRUE(Errors().starts_with("score-reset-passwd: unexpected argument '--version'"));
  EXPECT_FALSE(Exists(Conf()));
}

// The mend for a setting that someone else could have written, as anyone
// but root reads it: root's, where the setting is another user's, for a new
// one of the reader's would lock that user out; the reader's own, where it
// is the reader's.
const std::string kRootRemakes = "\nhint: root can replace it unread: score-reset-passwd";
const std::string kOwnRemake =
    "\nhint: you can make it anew: rm " + kSetting + " && score-reset-passwd";

struct ForeignSetting {
  const char* name;
  mode_t mode;
  bool owned_by_another_user;  // otherwise the runner's own
  // What is found.
  std::string finding;
  bool second_name = false;  // another name for it in the directory
};

void PrintTo(const ForeignSetting& value, std::ostream* out) { *out << value.name; }

const std::string kTheirs = "# theirs\x1b[2J\nreset_password = $y$old\n";

// Writes a setting that someone else could have written, as `c` says, owned
// by `runner` or another user.
void PlantForeignSetting(const std::string& conf, const ForeignSetting& c, uid_t runner) {
  WriteFileBytes(conf, kTheirs);
  const uid_t owner = c.owned_by_another_user ? kOther : runner;
  if (owner != geteuid()) {
    ASSERT_EQ(chown(conf.c_str(), owner, owner), 0);
  }
  ASSERT_EQ(chmod(conf.c_str(), c.mode), 0);
  if (c.second_name) {
    const std::string other = std::filesystem::path(conf).parent_path() / "other-name";
    ASSERT_EQ(link(conf.c_str(), other.c_str()), 0);
  }
}

class Untrusted : public SetPassword,
                  public testing::WithParamInterface<ForeignSetting> {};

// A setting that someone else could have written is taken over by nobody
// but root: the new hash would land in a file that they own or may change.
TEST_P(Untrusted, IsLeftAsItWasByAnyoneButRoot) {
  testing_support::RunOptions options;
  uid_t runner = geteuid();
  // Root replaces it: an operator runs the program.
  if (testing_support::HasRootPrivilege()) {
    runner = options.user = options.group = kPlayer;
    ASSERT_EQ(chown(directory_.path().c_str(), kPlayer, kPlayer), 0);
  } else if (GetParam().owned_by_another_user) {
    GTEST_SKIP() << "runs only as root: the setting is given to another user";
  }
  PlantForeignSetting(Conf(), GetParam(), runner);
  struct stat before;
  ASSERT_EQ(stat(Conf().c_str(), &before), 0);
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotSetPassword));
  EXPECT_EQ(run.error_output(), "score-reset-passwd: " + kSetting + " is not trusted: " +
                                    GetParam().finding +
                                    (GetParam().owned_by_another_user ? kRootRemakes
                                                                      : kOwnRemake) +
                                    "\n");
  EXPECT_EQ(run.output().find(kFirst), std::string::npos) << "asked for a word in vain";
  struct stat after;
  ASSERT_EQ(stat(Conf().c_str(), &after), 0);
  EXPECT_TRUE(Holds(run, Conf(), kTheirs));
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
}

const ForeignSetting kForeignSettings[] = {
    {"another_users", 0644, true, "it belongs to " + kOtherUser},
    {"group_writable", 0664, false, "others may change it (mode 0664)"},
    {"writable_by_all", 0666, false, "others may change it (mode 0666)"},
    {"two_names", 0600, false, "it has 2 names", true}};

INSTANTIATE_TEST_SUITE_P(Settings, Untrusted, testing::ValuesIn(kForeignSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// What stands in the setting's place and is no setting at all, a FIFO or
// another user's link, is left as it is by anyone but root, who is named as
// the one who may take it back.
TEST_F(SetPassword, AnyoneButRootIsToldThatRootTakesBackWhatIsNoSetting) {
  testing_support::RunOptions options;
  uid_t runner = geteuid();
  const bool as_root = testing_support::HasRootPrivilege();
  if (as_root) {
    runner = options.user = options.group = kPlayer;
    ASSERT_EQ(chown(directory_.path().c_str(), kPlayer, kPlayer), 0);
  }
  const std::string kRootReplacesIt = "\nhint: root can replace it unread: score-reset-passwd";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string message;
  };
  const Case cases[] = {
      {"fifo",
       [&] {
         ASSERT_EQ(mkfifo(Conf().c_str(), 0600), 0);
         ASSERT_EQ(lchown(Conf().c_str(), runner, runner), 0);
       },
       "cannot read " + kSetting + ": not a regular file" + kRootReplacesIt},
      {"another_users_link",
       [&] {
         ASSERT_EQ(symlink("elsewhere", Conf().c_str()), 0);
         ASSERT_EQ(lchown(Conf().c_str(), kOther, kOther), 0);
       },
       "cannot read " + kSetting + ": it is a link of " + kOtherUser + "'s" + kRootReplacesIt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!as_root && std::string(c.name) == "another_users_link") continue;
    c.plant();
    TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
    EXPECT_TRUE(testing_support::ExitsWith(run, kCannotSetPassword));
    EXPECT_EQ(run.error_output(), "score-reset-passwd: " + c.message + "\n");
    struct stat after;
    ASSERT_EQ(lstat(Conf().c_str(), &after), 0);
    EXPECT_FALSE(S_ISREG(after.st_mode)) << "what stood there was replaced";
    ASSERT_EQ(unlink(Conf().c_str()), 0);
  }
}

class TakenBack : public SetPassword,
                  public testing::WithParamInterface<ForeignSetting> {};

// Root takes the directory back with one command: whatever setting is there
// is replaced by root's own, and nothing of it is read, shown or kept.
TEST_P(TakenBack, ByRootWithASettingOfItsOwn) {
  SKIP_UNLESS_ROOT("only root replaces a setting that someone else could have written");
  const ForeignSetting& c = GetParam();
  PlantForeignSetting(Conf(), c, 0);
  ASSERT_EQ(SetByPipe("tulip\ntulip\n"), kPasswordSet) << Errors();
  EXPECT_EQ(Errors(), "score-reset-passwd: note: not reading " + kSetting + ": " + c.finding +
                          "\n");
  struct stat setting;
  ASSERT_EQ(stat(Conf().c_str(), &setting), 0);
  EXPECT_EQ(setting.st_uid, 0u);
  EXPECT_EQ(setting.st_gid, 0u);
  EXPECT_EQ(setting.st_mode & 07777, 0600u);
  EXPECT_EQ(setting.st_nlink, 1u);
  const std::string text = ReadFileBytes(Conf());
  EXPECT_EQ(text.find("theirs"), std::string::npos) << text;
  EXPECT_EQ(text.find("$y$old"), std::string::npos) << text;
  EXPECT_EQ(ScoreResetTakes("tulip"), kListReplaced) << Errors();
  if (c.second_name) {
    EXPECT_TRUE(Holds(directory_.File("other-name"), kTheirs, testing_support::Account(last_)));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, TakenBack, testing::ValuesIn(kForeignSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// What stands in the setting's place but is no setting: a link another user
// made, a FIFO. Root's one command removes the name, never following the
// link nor opening the FIFO, and makes its own setting; a directory is
// never entered, and the message says how it goes.
TEST_F(SetPassword, RootTakesBackTheSettingsPlaceFromWhateverStandsThere) {
  SKIP_UNLESS_ROOT("the link is another user's");
  struct Case {
    const char* name;
    std::function<void(const std::string& conf)> plant;
    std::string note;  // empty: refused
  };
  const std::string victim = directory_.File("victim");
  const Case cases[] = {
      {"another_users_link",
       [](const std::string& conf) {
         ASSERT_EQ(symlink("victim", conf.c_str()), 0);
         ASSERT_EQ(lchown(conf.c_str(), kOther, kOther), 0);
       },
       "score-reset-passwd: note: removing " + kSetting + ": it is a link of " + kOtherUser +
           "'s\n"},
      {"fifo",
       [](const std::string& conf) { ASSERT_EQ(mkfifo(conf.c_str(), 0666), 0); },
       "score-reset-passwd: note: removing " + kSetting + ": not a regular file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(victim, "precious\n");
    c.plant(Conf());
    ASSERT_EQ(SetByPipe("tulip\ntulip\n"), kPasswordSet) << Errors();
    EXPECT_EQ(Errors(), c.note);
    struct stat setting;
    ASSERT_EQ(lstat(Conf().c_str(), &setting), 0);
    EXPECT_TRUE(S_ISREG(setting.st_mode));
    EXPECT_EQ(setting.st_uid, 0u);
    EXPECT_EQ(setting.st_mode & 07777, 0600u);
    EXPECT_TRUE(Holds(victim, "precious\n", testing_support::Account(last_)));
    EXPECT_EQ(ScoreResetTakes("tulip"), kListReplaced) << Errors();
    ASSERT_EQ(unlink(Conf().c_str()), 0);
  }
  // A link of root's own here, which is followed, that leads to another
  // user's link: only a name here is taken back, never one it leads to, so
  // the run is refused, naming both, and the mend it names goes through.
  ASSERT_EQ(mkdir(directory_.File("shared").c_str(), 0755), 0);
  const std::string theirs = directory_.File("shared/conf");
  ASSERT_EQ(symlink("../victim", theirs.c_str()), 0);
  ASSERT_EQ(lchown(theirs.c_str(), kOther, kOther), 0);
  ASSERT_EQ(symlink("shared/conf", Conf().c_str()), 0);
  EXPECT_EQ(SetByPipe("tulip\ntulip\n"), kCannotSetPassword);
  EXPECT_EQ(Errors(),
            "score-reset-passwd: cannot read " + kSetting + ": the link shared/conf is " +
                kOtherUser + "'s\nhint: you can remove your link to shared/conf and set the "
                "password here: rm " + kSetting + " && score-reset-passwd\n");
  EXPECT_EQ(std::filesystem::read_symlink(Conf()), "shared/conf");
  EXPECT_EQ(std::filesystem::read_symlink(theirs), "../victim");
  EXPECT_TRUE(Holds(victim, "precious\n", testing_support::Account(last_)));
  const testing_support::PipedRun mend =
      testing_support::RunPiped({"/bin/sh", "-c", "rm " + kSetting}, directory_.path(), "");
  ASSERT_EQ(mend.status, 0) << mend.errors;
  ASSERT_EQ(SetByPipe("tulip\ntulip\n"), kPasswordSet) << Errors();
  EXPECT_TRUE(Holds(victim, "precious\n", testing_support::Account(last_)));
  EXPECT_EQ(ScoreResetTakes("tulip"), kListReplaced) << Errors();
  ASSERT_EQ(unlink(Conf().c_str()), 0);
  // A directory holds what nobody here has looked at.
  ASSERT_EQ(mkdir(Conf().c_str(), 0755), 0);
  WriteFileBytes(Conf() + "/inside", "kept\n");
  EXPECT_EQ(SetByPipe("tulip\ntulip\n"), kCannotSetPassword);
  EXPECT_EQ(Errors(), "score-reset-passwd: cannot read " + kSetting + ": Is a directory\nhint: " +
                          base::Person(0, "root") + " can look inside it, then remove it and "
                          "set the password: rm -r " + kSetting + " && score-reset-passwd\n");
  EXPECT_TRUE(Holds(Conf() + "/inside", "kept\n", testing_support::Account(last_)));
  ASSERT_EQ(unlink((Conf() + "/inside").c_str()), 0);
  ASSERT_EQ(rmdir(Conf().c_str()), 0);
  // The same for another user's file that a link of root's own here leads
  // to: it is not replaced, wherever it lies.
  const std::string their_file = directory_.File("shared/their.conf");
  WriteFileBytes(their_file, kTheirs);
  ASSERT_EQ(chown(their_file.c_str(), kOther, kOther), 0);
  ASSERT_EQ(symlink("shared/their.conf", Conf().c_str()), 0);
  EXPECT_EQ(SetByPipe("tulip\ntulip\n"), kCannotSetPassword);
  EXPECT_EQ(Errors(),
            "score-reset-passwd: " + kSetting + " is not trusted: it belongs to " + kOtherUser +
                "\nhint: you can remove your link to shared/their.conf and set the password "
                "here: rm " + kSetting + " && score-reset-passwd\n");
  EXPECT_TRUE(Holds(their_file, kTheirs, testing_support::Account(last_)));
}

// In the shared games directory an operator may remove root's setting and
// make one of their own; root's new one is shared with the group again.
TEST_F(SetPassword, RootTakesBackTheGamesDirectory) {
  SKIP_UNLESS_ROOT("the directory is root's and the setting an operator's");
  ASSERT_EQ(chown(directory_.path().c_str(), 0, testing_support::kGames), 0);
  ASSERT_EQ(chmod(directory_.path().c_str(), 02775), 0);
  WriteFileBytes(Conf(), kTheirs);
  ASSERT_EQ(chown(Conf().c_str(), kPlayer, testing_support::kGames), 0);
  ASSERT_EQ(chmod(Conf().c_str(), 0640), 0);
  ASSERT_EQ(SetByPipe("tulip\ntulip\n"), kPasswordSet) << Errors();
  struct stat setting;
  ASSERT_EQ(stat(Conf().c_str(), &setting), 0);
  EXPECT_EQ(setting.st_uid, 0u);
  EXPECT_EQ(setting.st_gid, testing_support::kGames);
  EXPECT_EQ(setting.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(Conf()).find("theirs"), std::string::npos);
}

// The group of a shared directory reads a setting made there; one that was
// private before stays private.
TEST_F(SetPassword, APrivateSettingStaysPrivateInASharedDirectory) {
  ASSERT_EQ(chmod(directory_.path().c_str(), 02775), 0);
  WriteFileBytes(Conf(), testing_support::SettingFor("daisy"));
  ASSERT_EQ(chmod(Conf().c_str(), 0600), 0);
  ASSERT_EQ(SetByPipe("tulip\ntulip\n"), kPasswordSet) << Errors();
  struct stat setting;
  ASSERT_EQ(stat(Conf().c_str(), &setting), 0);
  EXPECT_EQ(setting.st_mode & 07777, 0600u);
}

// An operator's new password in root's setting would lock root and every
// other operator out: only root may replace a setting that is not one's own.
TEST_F(SetPassword, AnOperatorLeavesRootsSettingAlone) {
  SKIP_UNLESS_ROOT("the setting is root's, and the program runs as an operator");
  constexpr uid_t kOperator = kPlayer;
  ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(directory_.path().c_str(), kOperator, kOperator), 0);
  const std::string old = testing_support::SettingFor("tulip");
  WriteFileBytes(Conf(), old);
  ASSERT_EQ(chmod(Conf().c_str(), 0644), 0);
  testing_support::RunOptions options;
  options.user = options.group = kOperator;
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotSetPassword));
  EXPECT_EQ(run.error_output(),
            "score-reset-passwd: cannot replace " + kSetting + ": it is root's\n"
            "hint: root can replace it: score-reset-passwd\n");
  EXPECT_TRUE(Holds(run, Conf(), old));
}

// An untrusted setting is refused before the word is asked for, not after
// both entries.
TEST_F(SetPassword, AnUntrustedSettingIsRefusedBeforeThePrompt) {
  WriteFileBytes(Conf(), testing_support::SettingFor("tulip"));
  ASSERT_EQ(chmod(Conf().c_str(), 0666), 0);
  // Root would take it back: an operator runs the program.
  testing_support::RunOptions options;
  if (testing_support::HasRootPrivilege()) {
    options.user = options.group = kPlayer;
    ASSERT_EQ(chown(directory_.path().c_str(), kPlayer, kPlayer), 0);
    ASSERT_EQ(chown(Conf().c_str(), kPlayer, kPlayer), 0);
  }
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotSetPassword));
  EXPECT_EQ(run.output().find(kFirst), std::string::npos) << run.output();
}

// The setting found when the new one is written is trusted only as the one
// read at the start was: another user's file renamed into its place while
// the word is typed never gets the new hash.
TEST_F(SetPassword, ASettingSwappedInWhileTheWordIsTypedIsLeftAlone) {
  SKIP_UNLESS_ROOT("the swapped-in setting is given to another user");
  WriteFileBytes(Conf(), testing_support::SettingFor("tulip"));
  const std::string theirs = "# theirs\nreset_password = " +
                             testing_support::TestHash("daisy") + "\n";
  const std::string swapped = directory_.File("theirs.conf");
  WriteFileBytes(swapped, theirs);
  ASSERT_EQ(chown(swapped.c_str(), kOther, kOther), 0);
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path());
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kFirst); }));
  ASSERT_EQ(rename(swapped.c_str(), Conf().c_str()), 0);
  run.Type("lilac\r");
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kSecond); }));
  run.Type("lilac\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotSetPassword));
  EXPECT_TRUE(Holds(run, Conf(), theirs));
}

// An operator's own setting swapped for root's while the word is typed: the
// operator may replace only their own, and root's stays as it was.
TEST_F(SetPassword, AnOperatorLeavesRootsSettingSwappedInWhileTheWordIsTyped) {
  SKIP_UNLESS_ROOT("the program runs as an operator, and the swapped-in setting is root's");
  ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(directory_.path().c_str(), kPlayer, kPlayer), 0);
  WriteFileBytes(Conf(), testing_support::SettingFor("tulip"));
  ASSERT_EQ(chown(Conf().c_str(), kPlayer, kPlayer), 0);
  const std::string roots = testing_support::SettingFor("daisy");
  const std::string swapped = directory_.File("roots.conf");
  WriteFileBytes(swapped, roots);
  ASSERT_EQ(chmod(swapped.c_str(), 0644), 0);
  testing_support::RunOptions options;
  options.user = options.group = kPlayer;
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kFirst); }))
      << run.error_output();
  ASSERT_EQ(rename(swapped.c_str(), Conf().c_str()), 0);
  run.Type("lilac\r");
  ASSERT_TRUE(run.WaitFor([&] { return run.output().ends_with(kSecond); }));
  run.Type("lilac\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotSetPassword));
  // Said last, after the note on the operator's own password it meant to
  // replace.
  EXPECT_TRUE(run.error_output().ends_with(
      "score-reset-passwd: cannot replace " + kSetting + ": it is root's\n"
      "hint: root can replace it: score-reset-passwd\n"))
      << run.error_output();
  EXPECT_TRUE(Holds(run, Conf(), roots));
}

// An operator who removed a directory in the setting's place and made the
// setting would make it theirs alone, and lock the others out: the setter
// names root, as score-reset does for the same state.
TEST_F(SetPassword, ADirectoryInTheSettingsPlaceIsRootsToRemoveForAnOperator) {
  SKIP_UNLESS_ROOT("the setter runs as an operator");
  ASSERT_EQ(chown(directory_.path().c_str(), kPlayer, kPlayer), 0);
  ASSERT_EQ(mkdir(Conf().c_str(), 0755), 0);
  testing_support::RunOptions options;
  options.user = options.group = kPlayer;
  TerminalRun run(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotSetPassword));
  const std::string mend = "look inside it, then remove it and set the password: rm -r " +
                           kSetting + " && score-reset-passwd\n";
  EXPECT_EQ(run.error_output(), "score-reset-passwd: cannot read " + kSetting +
                                    ": Is a directory\nhint: root can " + mend);
  const auto checked = testing_support::RunPiped({SCORE_RESET_PROGRAM, "--check"},
                                                 directory_.path(), "");
  EXPECT_TRUE(checked.errors.ends_with(" can " + mend)) << checked.errors;
}

TEST_F(SetPassword, AFileThatCannotBeWrittenGivesTheReason) {
  ASSERT_EQ(mkdir(Conf().c_str(), 0755), 0);
  EXPECT_EQ(SetByPipe("tulip\ntulip\n"), kCannotSetPassword);
  EXPECT_EQ(Errors(), "score-reset-passwd: cannot read " + kSetting + ": Is a directory\nhint: " +
                          base::Person(0, "root") + " can look inside it, then remove it and "
                          "set the password: rm -r " + kSetting + " && score-reset-passwd\n");
}

}  // namespace

// Where the setting cannot be written whatever word is given, that is said
// before the word is asked for.
TEST_F(SetPassword, SaysItCannotWriteBeforeAskingForTheWord) {
  struct Case {
    const char* name;
    bool needs_root;
    std::function<void(const std::string& game, testing_support::RunOptions&)> prepare;
    std::string message;
  };
  const Case cases[] = {
      {"a working directory removed under the shell", false,
       [](const std::string& game, testing_support::RunOptions& options) {
         options.arguments = {"-c", "rm " + kList + " && rmdir \"$PWD\" && exec "
                                    SCORE_RESET_PASSWD_PROGRAM};
         (void)game;
       },
       "score-reset-passwd: cannot write " + kSetting + ": No such file or directory\n"},
      // The classic directory that keeps root's setting from the operators.
      {"an operator in root's 2755 games directory", true,
       [](const std::string& game, testing_support::RunOptions& options) {
         ASSERT_EQ(chown(game.c_str(), 0, testing_support::kGames), 0);
         ASSERT_EQ(chmod(game.c_str(), 02755), 0);
         options.user = kPlayer;
         options.group = testing_support::kGames;
       },
       "score-reset-passwd: cannot write " + kSetting + ": Permission denied\n"},
      {"an operator before root's setting in root's 2755 games directory", true,
       [](const std::string& game, testing_support::RunOptions& options) {
         WriteFileBytes(game + "/" + kSetting, testing_support::SettingFor("daisy"));
         ASSERT_EQ(chmod((game + "/" + kSetting).c_str(), 0644), 0);
         ASSERT_EQ(chown(game.c_str(), 0, testing_support::kGames), 0);
         ASSERT_EQ(chmod(game.c_str(), 02755), 0);
         options.user = kPlayer;
         options.group = testing_support::kGames;
       },
       "score-reset-passwd: cannot replace " + kSetting + ": it is root's\n"
       "hint: root can replace it: score-reset-passwd\n"},
      // Less than the least a new setting takes, its comment and its key.
      {"a file size limit below the new setting", false,
       [](const std::string&, testing_support::RunOptions& options) {
         options.limits = {{RLIMIT_FSIZE, 10}};
       },
       "score-reset-passwd: cannot write " + kSetting + ": it writes " +
           std::to_string(setting::MakeSettingFile("", "").text.size()) +
           " bytes, over the file size limit of 10\n"},
  };
  for (const Case& c : cases) {
    if (c.needs_root && geteuid() != 0) continue;
    testing_support::TempDirectory parent;
    ASSERT_EQ(chmod(parent.path().c_str(), 0755), 0);
    const std::string game = parent.File("game");
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    WriteFileBytes(game + "/" + kList, "old");
    testing_support::RunOptions options;
    c.prepare(game, options);
    const bool through_shell = !options.arguments.empty();
    TerminalRun run(through_shell ? "/bin/sh" : SCORE_RESET_PASSWD_PROGRAM, game, options);
    EXPECT_TRUE(testing_support::ExitsWith(run, kCannotSetPassword)) << c.name;
    EXPECT_EQ(run.error_output(), c.message) << c.name;
    EXPECT_EQ(run.output().find("New reset password"), std::string::npos)
        << c.name << ": asked for the word first";
  }
}
