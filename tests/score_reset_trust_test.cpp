// What another user can put in the directory: links, a setting of theirs, a
// hash of huge cost. None of it may make score-reset touch another file,
// trust someone else's password, hang, or leave the password in a core dump.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "base/printable.h"
#include "setting/password_setting.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/piped_run.h"
#include "tests/score_reset_screens.h"
#include "tests/needs_root.h"
#include "tests/system_setting.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"
#include "tests/test_users.h"

namespace {

// How the messages name kOther, a user without a name.
const std::string kOtherUser = "uid " + std::to_string(testing_support::kOther);

using testing_support::Holds;
using testing_support::kList;
using testing_support::kSetting;
using testing_support::Exists;
using testing_support::kResetList;
using testing_support::ReachPassword;
using testing_support::ReadFileBytes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

using testing_support::kGames;
using testing_support::kOther;
using testing_support::kPlayer;
using testing_support::kOldList;
using testing_support::kListReplaced;
using testing_support::kCannotStart;
using testing_support::kRewriteFailed;
using testing_support::kPasswordSet;
const std::string kPrecious = "root:x:0:0\n";
// The hint to root of a link to data/real.seq at the list's name.
const std::string kReplaceTheLink =
    "\nhint: you can replace the link by the file it names: mv -fT -- data/real.seq " + kList;

// Waits for the run to end and checks that it refused to start, drawing
// nothing, with `message`.
void ExpectRefusedBeforeDrawing(TerminalRun& run, const std::string& message) {
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotStart));
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.error_output(), "score-reset: " + message + "\n");
}

// The classic shared games directory, root:games 2775, made in `scratch`,
// which anyone may enter; gives its path.
std::string MakeGamesDirectory(const testing_support::TempDirectory& scratch) {
  const std::string game = scratch.File("game");
  EXPECT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  EXPECT_EQ(mkdir(game.c_str(), 0), 0);
  EXPECT_EQ(chown(game.c_str(), 0, kGames), 0);
  EXPECT_EQ(chmod(game.c_str(), 02775), 0);
  return game;
}

class Trust : public testing::Test {
 public:
  Trust() {
    WriteFileBytes(directory_.File(kSetting),
                   testing_support::SettingFor("tulip"));
    WriteFileBytes(directory_.File("victim"), kPrecious);
  }
  std::string File(const std::string& name) const { return directory_.File(name); }
  void Link(const std::string& target, const std::string& name, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), File(name).c_str()), 0);
    ASSERT_EQ(lchown(File(name).c_str(), owner, owner), 0);
  }
  // Gives the game directory, where score.seq is, to `owner` and `group`.
  void SetDirectory(mode_t mode, uid_t owner, gid_t group) {
    ASSERT_EQ(chown(directory_.path().c_str(), owner, group), 0);
    ASSERT_EQ(chmod(directory_.path().c_str(), mode), 0);
  }
  // Runs score-reset and types the password; gives the exit status.
  int Reset(TerminalRun& run) {
    if (!ReachPassword(run)) return -1;
    run.Type("tulip\r");
    return testing_support::ExitedWith(run.WaitForExit());
  }

 protected:
  testing_support::TempDirectory directory_;
};

// Runs a mend's shell command in `directory`, as root would type it.
void RunMendCommand(const std::string& command, const std::string& directory) {
  const testing_support::PipedRun done =
      testing_support::RunPiped({"/bin/sh", "-c", command}, directory, "");
  EXPECT_EQ(done.status, 0) << command << ": " << done.errors;
}

struct LinkCase {
  const char* name;
  std::function<void(Trust&)> plant;
  std::string message;  // empty: the run goes through and resets data/real.seq
};

void PrintTo(const LinkCase& value, std::ostream* out) { *out << value.name; }

class LinkRule : public Trust, public testing::WithParamInterface<LinkCase> {
 protected:
  // Follows each mend for the link that the refusal offers, as printed, as
  // root, who runs the program here, from the state the refusal found: the
  // run then goes through. The directory is closed first, and opened again
  // after; the link's replacement, which moves the file onto it, comes last.
  void FollowEachLinkMend(const std::string& message) {
    struct stat directory;
    ASSERT_EQ(stat(directory_.path().c_str(), &directory), 0);
    std::vector<std::string> commands;
    for (const std::string prefix : {"\nhint: you can keep others from changing the directory: ",
                                     "\nhint: you can replace the link by the file it names: "}) {
      if (const auto at = message.find(prefix); at != std::string::npos) {
        const std::string rest = message.substr(at + prefix.size());
        commands.push_back(rest.substr(0, rest.find('\n')));
      }
    }
    for (const std::string& command : commands) {
      RunMendCommand(command, directory_.path());
      TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
      EXPECT_EQ(Reset(run), kListReplaced) << "after " << command << ": " << run.error_output();
      if (command.starts_with("chmod ")) {
        EXPECT_TRUE(Holds(run, File("data/real.seq"), kResetList));
        ASSERT_EQ(chmod(directory_.path().c_str(), directory.st_mode & 07777), 0);
        WriteFileBytes(File("data/real.seq"), kOldList);
      } else {
        EXPECT_TRUE(Holds(run, File(kList), kResetList));
      }
    }
  }
};

TEST_P(LinkRule, DecidesWhetherALinkIsFollowed) {
  SKIP_UNLESS_ROOT("links are given to root and to another user");
  ASSERT_EQ(mkdir(File("data").c_str(), 0755), 0);
  WriteFileBytes(File("data/real.seq"), kOldList);
  GetParam().plant(*this);
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  if (GetParam().message.empty()) {
    EXPECT_EQ(Reset(run), kListReplaced) << run.error_output();
    EXPECT_TRUE(Holds(run, File("data/real.seq"), kResetList));
  } else {
    ExpectRefusedBeforeDrawing(run, GetParam().message);
    EXPECT_TRUE(Holds(run, File("data/real.seq"), kOldList));
    FollowEachLinkMend(GetParam().message);
  }
  EXPECT_TRUE(Holds(run, File("victim"), kPrecious));
  EXPECT_FALSE(Exists(File("planted")));
}

INSTANTIATE_TEST_SUITE_P(
    Owners, LinkRule,
    testing::Values(
        LinkCase{"list_link_owned_by_root",
                 [](Trust& t) { t.Link("data/real.seq", kList, 0); }, ""},
        LinkCase{"list_link_owned_by_another_user",
                 [](Trust& t) { t.Link("victim", kList, kOther); },
                 "cannot use " + kList + ": it is a link of " + kOtherUser + "'s"},
        LinkCase{"dangling_link_owned_by_another_user",
                 [](Trust& t) { t.Link("planted", kList, kOther); },
                 "cannot use " + kList + ": it is a link of " + kOtherUser + "'s"},
        // A second name for one of root's links is root's too, but anyone
        // may make one where fs.protected_hardlinks is 0.
        LinkCase{"hard_linked_link_owned_by_root",
                 [](Trust& t) {
                   t.Link("victim", "roots-link", 0);
                   ASSERT_EQ(linkat(AT_FDCWD, t.File("roots-link").c_str(), AT_FDCWD,
                                    t.File(kList).c_str(), 0),
                             0);
                 },
                 "cannot use " + kList + ": it is a link with 2 names"},
        LinkCase{"loop_of_two_links",
                 [](Trust& t) {
                   t.Link("loop", kList, 0);
                   t.Link(kList, "loop", 0);
                 },
                 "cannot use " + kList + ": Too many levels of symbolic links"},
        LinkCase{"link_through_a_missing_directory",
                 [](Trust& t) { t.Link("nowhere/real.seq", kList, 0); },
                 "cannot use " + kList + ": No such file or directory"},
        LinkCase{"link_in_the_directory_part",
                 [](Trust& t) {
                   t.Link("data", "shared", kOther);
                   t.Link("shared/real.seq", kList, 0);
                 },
                 "cannot use " + kList + ": the link shared is " + kOtherUser + "'s"},
        // Who owns a link says who made it, not who put it there: in a
        // directory that others may change, a player can move one of root's
        // links onto score.seq.
        LinkCase{"roots_link_in_a_shared_games_directory",
                 [](Trust& t) {
                   t.Link("data/real.seq", kList, 0);
                   t.SetDirectory(02775, 0, kGames);
                 },
                 "cannot use " + kList + ": a link in . open to others" + kReplaceTheLink +
                     "\nhint: you can keep others from changing the directory: chmod go-w ."},
        LinkCase{"roots_link_in_another_users_directory",
                 [](Trust& t) {
                   t.Link("data/real.seq", kList, 0);
                   t.SetDirectory(0755, kOther, kOther);
                 },
                 "cannot use " + kList + ": a link in . owned by " + kOtherUser +
                     kReplaceTheLink},
        LinkCase{"roots_link_in_roots_own_directory",
                 [](Trust& t) {
                   t.Link("data/real.seq", kList, 0);
                   t.SetDirectory(0755, 0, 0);
                 },
                 ""},
        // The sticky bit keeps others from removing a link there, not from
        // moving one of root's links in from another directory. A directory
        // that every user shares, as /tmp is, is never told to close.
        LinkCase{"roots_link_in_roots_sticky_directory",
                 [](Trust& t) {
                   t.Link("data/real.seq", kList, 0);
                   t.SetDirectory(01777, 0, 0);
                 },
                 "cannot use " + kList + ": a link in . open to others" + kReplaceTheLink},
        LinkCase{"roots_link_in_roots_closed_sticky_directory",
                 [](Trust& t) {
                   t.Link("data/real.seq", kList, 0);
                   t.SetDirectory(01755, 0, 0);
                 },
                 ""},
        LinkCase{"setting_link_owned_by_another_user",
                 [](Trust& t) {
                   t.Link("data/real.seq", kList, 0);
                   ASSERT_EQ(rename(t.File(kSetting).c_str(),
                                    t.File("data/their.conf").c_str()), 0);
                   t.Link("data/their.conf", kSetting, kOther);
                 },
                 "cannot read " + kSetting + ": it is a link of " + kOtherUser + "'s\n"
                 "hint: you can replace it unread: score-reset-passwd"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Trust, ALinkPlantedWhileThePasswordIsTypedIsNotFollowed) {
  SKIP_UNLESS_ROOT("the link is given to another user");
  WriteFileBytes(File(kList), kOldList);
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  ASSERT_TRUE(ReachPassword(run));
  ASSERT_EQ(unlink(File(kList).c_str()), 0);
  Link("victim", kList, kOther);
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kRewriteFailed));
  EXPECT_EQ(run.error_output(),
            "score-reset: cannot rewrite " + kList + ": it is a link of " + kOtherUser + "'s" +
                reset::WhatBecameOfIt(reset::Outcome::kRewriteFailed) + "\n");
  EXPECT_TRUE(Holds(run, File("victim"), kPrecious));
}

struct SettingCase {
  const char* name;
  mode_t mode;
  uid_t owner;
  std::string value;  // empty: a sound hash of tulip
  std::string message;  // empty: taken
};

void PrintTo(const SettingCase& value, std::ostream* out) { *out << value.name; }

class Settings : public Trust, public testing::WithParamInterface<SettingCase> {};

TEST_P(Settings, AreTakenOnlyWhenSoundAndTrusted) {
  SKIP_UNLESS_ROOT("settings are given to root and to another user");
  const SettingCase& c = GetParam();
  WriteFileBytes(File(kList), kOldList);
  const std::string conf = File(kSetting);
  if (!c.value.empty()) WriteFileBytes(conf, "reset_password = " + c.value + "\n");
  ASSERT_EQ(chown(conf.c_str(), c.owner, c.owner), 0);
  ASSERT_EQ(chmod(conf.c_str(), c.mode), 0);
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  if (c.message.empty()) {
    EXPECT_EQ(Reset(run), kListReplaced) << run.error_output();
    return;
  }
  ExpectRefusedBeforeDrawing(run, c.message);
  EXPECT_TRUE(Holds(run, File(kList), kOldList));
}

const std::string kSalt = "$FDW6mpkGQzrjXISjZomLb/$";
// The hint of a setting of the runner's own that score-reset refuses.
const std::string kHint = "\nhint: you can set the password anew: score-reset-passwd";
// The one mend for a setting that someone else could have written: root's,
// or, for one of the runner's own, the runner's.
const std::string kRemake = geteuid() == 0 ? setting::RootReplacesIt()
                                           : "\nhint: you can make it anew: rm " + kSetting +
                                                 " && score-reset-passwd";

INSTANTIATE_TEST_SUITE_P(
    Files, Settings,
    testing::Values(
        SettingCase{"private", 0600, 0, "", ""},
        SettingCase{"readable_by_all", 0644, 0, "", ""},
        SettingCase{"group_writable", 0664, 0, "",
                    kSetting + " is not trusted: others may change it (mode 0664)" + kRemake},
        SettingCase{"writable_by_all", 0646, 0, "",
                    kSetting + " is not trusted: others may change it (mode 0646)" + kRemake},
        SettingCase{"another_users", 0644, kOther, "",
                    kSetting + " is not trusted: it belongs to " + kOtherUser + kRemake},
        SettingCase{"yescrypt_of_16_gigabytes", 0644, 0, "$y$jJT" + kSalt + std::string(43, 'a'),
                    kSetting + ":1: reset_password costs too much: 16384 MiB" + kHint},
        SettingCase{"bcrypt_of_cost_31", 0644, 0,
                    "$2b$31$abcdefghijklmnopqrstuugvEmet/3zPLs82QToJWPHANh/dQoUnS",
                    kSetting + ":1: reset_password costs too much: cost 31" + kHint},
        SettingCase{"sha512crypt_of_a_billion_rounds", 0644, 0,
                    "$6$rounds=999999999$saltsalt$" + std::string(86, 'a'),
                    kSetting + ":1: reset_password costs too much: too many rounds" + kHint},
        SettingCase{"hash_followed_by_nul", 0644, 0,
                    "$y$j9T" + kSalt + std::string(43, 'a') + std::string("\0x", 2),
                    kSetting + ":1: reset_password is not a whole hash" + kHint}),
    [](const auto& info) { return std::string(info.param.name); });

// A second name may have been made by anyone who can write the directory,
// for a file of root's that was never a setting; nothing of it is shown.
TEST_F(Trust, ASettingWithTwoNamesIsRefusedUnread) {
  const std::string conf = File(kSetting);
  WriteFileBytes(conf, "db_password = hunter2\n");
  ASSERT_EQ(chmod(conf.c_str(), 0600), 0);
  ASSERT_EQ(link(conf.c_str(), File("roots-secret").c_str()), 0);
  WriteFileBytes(File(kList), kOldList);
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  ExpectRefusedBeforeDrawing(
      run, kSetting + " is not trusted: it has 2 names" + kRemake);
  EXPECT_TRUE(Holds(run, File(kList), kOldList));
}

TEST_F(Trust, TheClassicSharedGamesDirectoryKeepsWorking) {
  SKIP_UNLESS_ROOT("the files are root's, and the program runs as an operator");
  constexpr uid_t kOperator = kPlayer;
  testing_support::TempDirectory scratch;
  const std::string game = MakeGamesDirectory(scratch);
  WriteFileBytes(game + "/" + kSetting, testing_support::SettingFor("tulip"));
  WriteFileBytes(game + "/" + kList, kOldList);
  ASSERT_EQ(chown((game + "/" + kSetting).c_str(), 0, kGames), 0);
  ASSERT_EQ(chmod((game + "/" + kSetting).c_str(), 0640), 0);
  ASSERT_EQ(chown((game + "/" + kList).c_str(), 0, kGames), 0);
  ASSERT_EQ(chmod((game + "/" + kList).c_str(), 0664), 0);
  testing_support::RunOptions options;
  options.user = kOperator;
  options.group = kGames;
  TerminalRun run(SCORE_RESET_PROGRAM, game, options);
  ASSERT_TRUE(ReachPassword(run)) << run.error_output();
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_TRUE(Holds(run, game + "/" + kList, kResetList));
  // Not root: the new list is the operator's, its group and mode kept.
  struct stat list;
  ASSERT_EQ(stat((game + "/" + kList).c_str(), &list), 0);
  EXPECT_EQ(list.st_uid, kOperator);
  EXPECT_EQ(list.st_gid, kGames);
  EXPECT_EQ(list.st_mode & 07777, 0664u);
}

// The commands of the README's shared set-up, read from README.md itself: the
// block of shell commands after the line that introduces it.
std::string SharedSetUpFromTheReadme() {
  const std::string readme = ReadFileBytes(SCORE_RESET_README);
  const auto introduced = readme.find("The shared set-up, from nothing");
  const auto start = readme.find("```sh\n", introduced);
  const auto end = readme.find("```\n", start + 6);
  if (introduced == std::string::npos || start == std::string::npos ||
      end == std::string::npos) {
    return "";
  }
  return readme.substr(start + 6, end - start - 6);
}

// Where the README puts the game.
constexpr char kReadmesGame[] = "/var/games/quest";

// The README's shared set-up with the game's directory moved into `scratch`,
// one line each.
std::vector<std::string> SharedSetUpIn(const testing_support::TempDirectory& scratch) {
  std::string set_up = SharedSetUpFromTheReadme();
  const std::string place = kReadmesGame;
  const std::string game = scratch.path() + place;
  for (auto at = set_up.find(place); at != std::string::npos;
       at = set_up.find(place, at + game.size())) {
    set_up.replace(at, place.size(), game);
  }
  std::vector<std::string> lines;
  std::istringstream in(set_up);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A script that runs the set-up's lines with the programs, as installed, on
// the PATH, and the umask root has by default. Each line, in braces, runs as
// a whole; `after_each` follows it.
std::string SetUpScript(const std::vector<std::string>& lines,
                        const std::function<std::string(int)>& after_each) {
  std::string script =
      "umask 077\nPATH=" +
      std::filesystem::path(SCORE_RESET_PASSWD_PROGRAM).parent_path().string() + ":" +
      std::filesystem::path(SCORE_RESET_PROGRAM).parent_path().string() + ":$PATH\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    script += "{ " + lines[i] + "\n}" + after_each(static_cast<int>(i) + 1) + "\n";
  }
  return script;
}

// Every path under `top`, but those inside `inside`, with its owner, group
// and mode.
std::string TreeOutside(const std::string& top, const std::string& inside) {
  std::string tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
    const std::string path = entry.path().string();
    if (path.starts_with(inside + "/")) continue;
    struct stat status;
    EXPECT_EQ(lstat(path.c_str(), &status), 0);
    tree += path + " " + std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) +
            " " + std::to_string(status.st_mode) + "\n";
  }
  return tree;
}

// Pasted as a whole, the set-up touches nothing but the game's directory,
// whichever of its lines fails: each names its path, and none acts on the
// folder the shell stands in. The folders made above the game's are 0755
// under root's umask 077.
TEST_F(Trust, TheReadmesSharedSetUpTouchesNothingElseWhicheverLineFails) {
  SKIP_UNLESS_ROOT("the set-up gives the directory to the group games");
  testing_support::TempDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const auto lines = SharedSetUpIn(scratch);
  ASSERT_FALSE(lines.empty()) << "no shared set-up in " << SCORE_RESET_README;
  const std::string game = scratch.path() + kReadmesGame;
  for (std::size_t failing = 0; failing < lines.size(); ++failing) {
    // A stand-in for root's home, where the shell stands when pasting.
    const std::string home = scratch.File("home");
    std::filesystem::remove_all(scratch.path() + "/var");
    std::filesystem::remove_all(home);
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    WriteFileBytes(home + "/notes", "mine");
    auto pasted = lines;
    pasted[failing] = "false";
    WriteFileBytes(scratch.File("set-up.sh"),
                   SetUpScript(pasted, [](int) { return std::string(); }));
    const std::string before = TreeOutside(scratch.path(), game);
    testing_support::RunPiped({"/bin/bash", scratch.File("set-up.sh")}, home,
                              "tulip\ntulip\n");
    std::string after = TreeOutside(scratch.path(), game);
    // What may be new: the game's directory, and the folders above it, 0755.
    for (std::string folder = game; folder != scratch.path();
         folder = std::filesystem::path(folder).parent_path().string()) {
      struct stat status;
      if (lstat(folder.c_str(), &status) != 0) continue;
      const auto line = folder + " " + std::to_string(status.st_uid) + ":" +
                        std::to_string(status.st_gid) + " " + std::to_string(status.st_mode) +
                        "\n";
      if (folder != game) {
        EXPECT_EQ(status.st_mode & 07777, 0755u) << folder << ", line " << failing + 1;
      }
      if (const auto at = after.find(line); at != std::string::npos) after.erase(at, line.size());
    }
    EXPECT_EQ(after, before) << "line " << failing + 1 << " failing";
  }
}

// The README's shared set-up, from nothing, run as written where the game's
// directory does not exist yet: then an operator in the group checks it and
// resets the list, and the game, of that group, can write it again.
TEST_F(Trust, TheReadmesSharedSetUpRunsAsWrittenAndWorksFromTheFirstRun) {
  SKIP_UNLESS_ROOT("the directory is root's, and the programs run as an operator and the game");
  constexpr uid_t kOperator = kPlayer;
  testing_support::TempDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const auto lines = SharedSetUpIn(scratch);
  ASSERT_FALSE(lines.empty()) << "no shared set-up in " << SCORE_RESET_README;
  const std::string game = scratch.path() + kReadmesGame;
  std::string set_up;
  for (const auto& line : lines) set_up += line + "\n";
  // Each line must succeed as a whole, as a person typing it would see, the
  // first command of an && list included (which set -e would let fail).
  const std::string script = scratch.File("set-up.sh");
  WriteFileBytes(script, SetUpScript(lines, [](int number) {
                   return " || { echo 'line " + std::to_string(number) +
                          " failed' >&2; exit 1; }";
                 }));
  const auto set = testing_support::RunPiped({"/bin/bash", script}, scratch.path(), "tulip\ntulip\n");
  ASSERT_EQ(set.status, 0) << set_up << set.errors;

  // Exactly the owners and modes the README states.
  struct stat directory;
  ASSERT_EQ(stat(game.c_str(), &directory), 0);
  EXPECT_EQ(directory.st_uid, 0u);
  EXPECT_EQ(directory.st_gid, kGames);
  EXPECT_EQ(directory.st_mode & 07777, 02775u);
  struct stat setting;
  ASSERT_EQ(stat((game + "/" + kSetting).c_str(), &setting), 0);
  EXPECT_EQ(setting.st_uid, 0u);
  EXPECT_EQ(setting.st_gid, kGames);
  EXPECT_EQ(setting.st_mode & 07777, 0640u);
  for (const char* line : {"root:games 2775", "root:games 0640"}) {
    EXPECT_NE(set_up.find(line), std::string::npos) << "the README states " << line;
  }

  testing_support::RunOptions options;
  options.user = kOperator;
  options.group = kGames;
  options.umask = 077;
  // The administrator's check, as the operator, as the README shows it.
  const auto check = [&] {
    auto checking = options;
    checking.arguments = {"--check"};
    TerminalRun checked(SCORE_RESET_PROGRAM, game, checking);
    EXPECT_TRUE(testing_support::ExitsWith(checked, kListReplaced));
    return checked.output();
  };
  EXPECT_EQ(check(), "score-reset: ready: run here by nobody"
                         ", it would take the password from " + kSetting + ", owned by "
                         "root, and make " + kList + ", which is absent\r\n");
  TerminalRun run(SCORE_RESET_PROGRAM, game, options);
  ASSERT_TRUE(ReachPassword(run)) << run.error_output();
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_TRUE(Holds(run, game + "/" + kList, kResetList));
  EXPECT_TRUE(check().ends_with("and replace " + kList + " by a rename\r\n"));
  // A directory the operators may not write: the list would be rewritten in
  // place.
  ASSERT_EQ(chmod(game.c_str(), 02755), 0);
  EXPECT_TRUE(check().ends_with(
      "and rewrite " + kList + " in place, since its directory takes no new file from this "
      "user\r\n"));
  // A sticky one that everyone may write takes the operator's files, but
  // not the replacement of root's list: --check gives that reason.
  ASSERT_EQ(chmod(game.c_str(), 01777), 0);
  ASSERT_EQ(chown((game + "/" + kList).c_str(), 0, kGames), 0);
  const std::string sticky = check();
  EXPECT_TRUE(sticky.ends_with("and rewrite " + kList + " in place, since in a sticky "
                               "directory only its owner may replace another user's "
                               "file\r\n"))
      << sticky;
  ASSERT_EQ(chmod(game.c_str(), 02775), 0);

  // The game: another user of the group games.
  EXPECT_TRUE(testing_support::AsUser(kOther, kGames, [&] {
    const int list = open((game + "/" + kList).c_str(), O_WRONLY | O_APPEND);
    return list >= 0 && write(list, "\"ann\",900\r\n", 11) == 11;
  })) << "the game cannot write the list";

  // Root's setting serves every operator; one an operator makes in its place
  // serves that operator alone: another operator and root are refused it.
  const std::string conf = game + "/" + kSetting;
  ASSERT_EQ(unlink(conf.c_str()), 0);
  WriteFileBytes(conf, testing_support::SettingFor("lotus"));
  ASSERT_EQ(chown(conf.c_str(), kOperator, kGames), 0);
  ASSERT_EQ(chmod(conf.c_str(), 0640), 0);
  EXPECT_TRUE(check().ends_with("owned by nobody, and replace " + kList + " by a rename\r\n"));
  options.user = kOther;
  auto other = options;
  other.arguments = {"--check"};
  TerminalRun refused(SCORE_RESET_PROGRAM, game, other);
  EXPECT_TRUE(testing_support::ExitsWith(refused, kCannotStart));
  EXPECT_TRUE(refused.error_output().starts_with(
      "score-reset: " + kSetting + " is not trusted: it belongs to nobody"))
      << refused.error_output();
  const auto as_root = testing_support::RunPiped({SCORE_RESET_PROGRAM, "--check"}, game, "");
  EXPECT_EQ(as_root.status, kCannotStart);
  EXPECT_TRUE(as_root.errors.starts_with(
      "score-reset: " + kSetting + " is not trusted: it belongs to nobody"))
      << as_root.errors;
}

// A setting the operator cannot read says who can mend that, and how: the
// group named is one that works.
// Follows the mends of a message as printed, each as the user it names: the
// command after "with: " run by root (GROUP standing for the operators'
// group, games), then a newgrp, or the joining of the setting's group, as
// the runner's group for the next run; root's score-reset-passwd given the
// word. Gives how to run next.
testing_support::RunOptions FollowTheMend(const std::string& message, const std::string& game,
                                          testing_support::RunOptions options) {
  bool followed = false;
  for (std::size_t at = message.find("\nhint: "); at != std::string::npos;
       at = message.find("\nhint: ", at + 1)) {
    const std::string line = message.substr(at + 7, message.find('\n', at + 1) - at - 7);
    const std::string what = line.substr(line.find(" can ") + 5);
    const auto colon = what.find(": ");
    const std::string command = colon == std::string::npos ? "" : what.substr(colon + 2);
    const std::string last_word = command.substr(command.rfind(' ') + 1);
    followed = true;
    if (command.starts_with("newgrp ")) {
      // newgrp keeps the groups the session had as supplementary ones.
      const struct group* named = getgrnam(last_word.c_str());
      EXPECT_NE(named, nullptr) << message;
      if (named == nullptr) return options;
      options.other_groups.push_back(options.group);
      options.group = named->gr_gid;
    } else if (command.starts_with("gpasswd -a ")) {
      // The group database is the machine's: the next login's groups, which
      // the command gives the group, are the next run's.
      const struct group* named = getgrnam(last_word.c_str());
      EXPECT_NE(named, nullptr) << message;
      if (named != nullptr) options.other_groups.push_back(named->gr_gid);
    } else if (command == "score-reset-passwd") {
      const testing_support::PipedRun done =
          testing_support::RunPiped({SCORE_RESET_PASSWD_PROGRAM}, game, "tulip\ntulip\n");
      EXPECT_EQ(done.status, kPasswordSet) << done.errors;
    } else if (!command.empty()) {
      RunMendCommand(command, game);
    } else {
      ADD_FAILURE() << "a hint with no command to follow: " << line;
    }
  }
  if (!followed) ADD_FAILURE() << "no mend to follow in: " << message;
  return options;
}

// Every way an operator can find the setting of a games directory closed to
// them, with the mend printed for it, followed as printed: after it the
// operator's run takes the setting and resets the list, and no mend makes a
// file that the trust rule refuses readable to more users.
TEST_F(Trust, EveryMendForASettingTheRunnerCannotReadWorksAsPrinted) {
  SKIP_UNLESS_ROOT("the setting is root's, and the program runs as an operator");
  constexpr uid_t kOperator = kPlayer;
  // nobody's own group in the group database, of which a process that runs
  // as nobody in the group games alone is not a member until it logs in
  // again.
  constexpr gid_t kNogroup = 65534;
  const passwd* nobody = getpwuid(kOperator);
  const group* nogroup = getgrgid(kNogroup);
  if (nobody == nullptr || nobody->pw_gid != kNogroup || nogroup == nullptr ||
      std::string(nogroup->gr_name) != "nogroup") {
    GTEST_SKIP() << "needs Debian's nobody (uid 65534) in its group nogroup (65534)";
  }
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    gid_t file_group;
    gid_t directory_group;
    gid_t runner_group;
    // Where given, a second name for the setting, made by root.
    bool second_name;
    std::string message;
    std::vector<gid_t> runner_other_groups = {};
    mode_t directory_mode = 02775;
    // Where set, a FIFO of that owner and mode stands in the setting's place.
    bool fifo = false;
  };
  // Not the operator's to remake: root's.
  const std::string kUntrusted = "\nhint: root can replace it unread: score-reset-passwd";
  const std::string kDenied = "cannot read " + kSetting + ": Permission denied\nhint: root can ";
  const std::string kLetRead = kDenied + "let the group games read it: ";
  const std::string kChmod = "chmod g+r " + kSetting;
  const std::string kChgrp = "chgrp games " + kSetting + " && " + kChmod;
  const std::string kAddNobody =
      "\nhint: root can add you to the group games, for your next login: gpasswd -a nobody games";
  const Case cases[] = {
      {"roots_private_setting", 0, 0600, kGames, kGames, kGames, false, kLetRead + kChmod},
      // Made where new files take root's group: the directory's group, the
      // one its operators are in, is the one to name.
      {"roots_private_setting_of_roots_group", 0, 0600, 0, kGames, kGames, false,
       kLetRead + kChgrp},
      // In a set-group-ID directory its group is the operators', even where
      // the file's own is one the runner is in too: letting that one read it
      // would serve this runner alone.
      {"roots_private_setting_of_another_group_of_the_runners", 0, 0600, kNogroup, kGames,
       kGames, false, kLetRead + kChgrp, {kNogroup}},
      // The directory's group names the operators, whatever group the runner
      // runs as.
      {"runner_in_the_directorys_group_as_another_of_its_groups", 0, 0600, 0, kGames,
       kNogroup, false, kLetRead + kChgrp, {kGames}},
      // Where the directory is not set-group-ID, its group is still the one
      // that shares it, not the runner's own.
      {"private_setting_in_a_directory_that_is_not_set_group_id", 0, 0600, 0, kGames,
       kNogroup, false, kLetRead + kChgrp, {kGames}, 0775},
      // One outside the group is told that letting the group read it is not
      // enough.
      {"outsider_facing_roots_private_setting", 0, 0600, kGames, kGames, kNogroup, false,
       kLetRead + kChmod + kAddNobody},
      {"operator_outside_the_group", 0, 0640, kGames, kGames, kOperator, false,
       "cannot read " + kSetting + ": Permission denied" + kAddNobody},
      {"operator_in_the_group_since_this_session", 0, 0640, kNogroup, kGames, kGames, false,
       "cannot read " + kSetting + ": Permission denied\nhint: you can take up the group "
       "nogroup, given you since you logged in: newgrp nogroup"},
      // The directory's group was never made the operators': joining root's
      // group is no mend.
      {"directory_of_roots_group", 0, 0640, 0, 0, kGames, false,
       kDenied + "give the directory and the file the operators' group: chgrp games . " +
           kSetting + " && " + kChmod},
      {"private_setting_of_roots_group_in_a_directory_of_roots_group", 0, 0600, 0, 0, kGames,
       false,
       kDenied + "give the directory and the file the operators' group: chgrp games . " +
           kSetting + " && " + kChmod},
      // Another user's: no chmod can make it trusted.
      {"another_users_private_setting", kOther, 0600, kGames, kGames, kGames, false,
       kSetting + " is not trusted: it belongs to " + kOtherUser + kUntrusted},
      // A second name for one of root's secrets: letting the group read it
      // would give the secret away.
      {"second_name_of_a_root_secret", 0, 0600, 0, kGames, kGames, true,
       kSetting + " is not trusted: it has 2 names" + kUntrusted},
      // No setting at all: letting the group read it would lead nowhere.
      {"fifo_the_operator_may_not_read", 0, 0600, kGames, kGames, kGames, false,
       "cannot read " + kSetting + ": not a regular file" + kUntrusted, {}, 02775, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDirectory scratch;
    const std::string game = MakeGamesDirectory(scratch);
    ASSERT_EQ(chown(game.c_str(), 0, c.directory_group), 0);
    ASSERT_EQ(chmod(game.c_str(), c.directory_mode), 0);
    const std::string conf = game + "/" + kSetting;
    const std::string secret = scratch.File("secret");
    WriteFileBytes(conf, testing_support::SettingFor("tulip"));
    ASSERT_EQ(chown(conf.c_str(), c.owner, c.file_group), 0);
    ASSERT_EQ(chmod(conf.c_str(), c.mode), 0);
    if (c.second_name) {
      ASSERT_EQ(link(conf.c_str(), secret.c_str()), 0);
    }
    if (c.fifo) {
      ASSERT_EQ(unlink(conf.c_str()), 0);
      ASSERT_EQ(mkfifo(conf.c_str(), c.mode), 0);
      ASSERT_EQ(chown(conf.c_str(), c.owner, c.file_group), 0);
    }
    WriteFileBytes(game + "/" + kList, kOldList);
    ASSERT_EQ(chown((game + "/" + kList).c_str(), 0, c.directory_group), 0);
    ASSERT_EQ(chmod((game + "/" + kList).c_str(), 0664), 0);
    testing_support::RunOptions options;
    options.user = kOperator;
    options.group = c.runner_group;
    options.other_groups = c.runner_other_groups;
    {
      TerminalRun run(SCORE_RESET_PROGRAM, game, options);
      ExpectRefusedBeforeDrawing(run, c.message);
    }
    TerminalRun run(SCORE_RESET_PROGRAM, game, FollowTheMend(c.message, game, options));
    EXPECT_EQ(Reset(run), kListReplaced) << run.error_output();
    EXPECT_TRUE(Holds(run, game + "/" + kList, kResetList));
    if (c.second_name) {
      struct stat status;
      ASSERT_EQ(stat(secret.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 07777, 0600u) << "the secret was opened to others";
      EXPECT_EQ(status.st_gid, 0u);
    }
  }
}

// A name in a printed command is one shell word: root, pasting the mend
// for a directory an operator named to run a command, closes that directory
// and runs nothing.
TEST_F(Trust, AHostileDirectoryNameInAMendIsQuotedForTheShell) {
  SKIP_UNLESS_ROOT("the directory on the way is given to the group games");
  const std::string hostile = "x$(touch${IFS}PWNED) y";
  ASSERT_EQ(mkdir(File(hostile).c_str(), 0755), 0);
  ASSERT_EQ(chown(File(hostile).c_str(), 0, kGames), 0);
  ASSERT_EQ(chmod(File(hostile).c_str(), 02775), 0);
  WriteFileBytes(File(hostile + "/real.seq"), kOldList);
  Link("real.seq", hostile + "/link.seq", 0);
  Link(hostile + "/link.seq", kList, 0);
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  const std::string mend = "chmod go-w 'x$(touch${IFS}PWNED) y'";
  ExpectRefusedBeforeDrawing(
      run, "cannot use " + kList + ": a link in 'x$(touch${IFS}PWNED) y' open to others"
               "\nhint: you can replace the link by the file it names: mv -fT -- "
               "'x$(touch${IFS}PWNED) y/real.seq' 'x$(touch${IFS}PWNED) y/link.seq'\nhint: you can keep others from changing the "
               "directory: " + mend);
  const std::string said = run.error_output();
  const std::size_t at = said.rfind(": chmod go-w ");
  ASSERT_NE(at, std::string::npos) << said;
  RunMendCommand(said.substr(at + 2, said.size() - at - 3), directory_.path());
  struct stat status;
  ASSERT_EQ(stat(File(hostile).c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 02755u);
  EXPECT_FALSE(Exists(File("PWNED")));
  // --check names the link's target as one shell word too.
  const auto checked =
      testing_support::RunPiped({SCORE_RESET_PROGRAM, "--check"}, directory_.path(), "");
  EXPECT_NE(checked.output.find(kList + " (a link to 'x$(touch${IFS}PWNED) y/link.seq')"),
            std::string::npos)
      << checked.output << checked.errors;
  TerminalRun again(SCORE_RESET_PROGRAM, directory_.path());
  EXPECT_EQ(Reset(again), kListReplaced) << again.error_output();
  EXPECT_TRUE(Holds(again, File(hostile + "/real.seq"), kResetList));
}

// Where the kernel lets anyone link to anyone's file, a player makes
// score.seq a second name for one of root's files. Root's reset replaces the
// name; the file behind it is never written.
TEST_F(Trust, APlayersHardLinkToOneOfRootsFilesIsNeverWrittenThrough) {
  SKIP_UNLESS_ROOT("the link is made by another user, to a file of root's");
  const testing_support::TemporarySystemSetting unprotected(
      "/proc/sys/fs/protected_hardlinks", "0");
  if (!unprotected.why_not().empty()) GTEST_SKIP() << unprotected.why_not();
  testing_support::TempDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 01777), 0);
  const std::string secret = scratch.File("roots-secret");
  WriteFileBytes(secret, kPrecious);
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  WriteFileBytes(scratch.File(kSetting), testing_support::SettingFor("tulip"));
  ASSERT_EQ(chmod(scratch.File(kSetting).c_str(), 0600), 0);

  // Does as the player does; gives whether it worked.
  const auto as_player = [](const std::function<bool()>& act) {
    return testing_support::AsUser(kPlayer, kPlayer, act);
  };
  ASSERT_TRUE(as_player([&] {
    return link(secret.c_str(), scratch.File(kList).c_str()) == 0;
  })) << "the player could not make the link";

  TerminalRun run(SCORE_RESET_PROGRAM, scratch.path());
  ASSERT_TRUE(ReachPassword(run));
  // Seeing the process ID, the player takes the rewrite's name as earlier
  // versions made it, which once forced the rewrite in place.
  ASSERT_TRUE(as_player([&] {
    const std::string taken =
        scratch.File("." + kList + ".score-reset-new." + std::to_string(run.pid()));
    const int fd = open(taken.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    return fd >= 0 && close(fd) == 0;
  }));
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_TRUE(Holds(run, secret, kPrecious));
  EXPECT_TRUE(Holds(run, scratch.File(kList), kResetList));
  struct stat list;
  struct stat kept;
  ASSERT_EQ(stat(scratch.File(kList).c_str(), &list), 0);
  ASSERT_EQ(stat(secret.c_str(), &kept), 0);
  EXPECT_NE(list.st_ino, kept.st_ino);
}

TEST_F(Trust, ASetIdCopyRefusesToRun) {
  SKIP_UNLESS_ROOT("the copy is given to root");
  const std::string copy = File("score-reset");
  std::filesystem::copy_file(SCORE_RESET_PROGRAM, copy);
  ASSERT_EQ(chown(copy.c_str(), 0, kOther), 0);
  ASSERT_EQ(chmod(copy.c_str(), 02755), 0);
  WriteFileBytes(File(kList), kOldList);
  TerminalRun run(copy, directory_.path());
  ExpectRefusedBeforeDrawing(
      run, "refusing to run set-user-ID or set-group-ID\nhint: you can take the set-ID bits "
           "away: chmod u-s,g-s " + base::ShellWord(copy));
}

TEST_F(Trust, QuitAtTheEntryLeavesNoCoreDump) {
  WriteFileBytes(File(kList), kOldList);
  testing_support::RunOptions options;
  options.core_dumps = true;
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(run));
  ASSERT_TRUE(testing_support::TypeIntoEntry(run, "tul"));
  run.Type("\x1c");  // Ctrl-backslash
  EXPECT_TRUE(testing_support::EndsBySignal(run, SIGQUIT));
  EXPECT_FALSE(WCOREDUMP(run.WaitForExit()));
  EXPECT_EQ(testing_support::ListNames(directory_.path()),
            kSetting + " " + kList + " victim");
}

}  // namespace
