// The rewrite in every kind of directory, run by a user other than root:
// the list is replaced, in place where it must be, and nothing of the
// program's is left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/replacement_file.h"
#include "setting/file_names.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/piped_run.h"
#include "tests/score_reset_screens.h"
#include "tests/needs_root.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"
#include "tests/test_users.h"

namespace {

using testing_support::Holds;
using testing_support::kList;
using testing_support::kSetting;
using testing_support::kResetList;
using testing_support::ListNames;
using testing_support::ReachPassword;
using testing_support::ReadFileBytes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

using testing_support::kOther;
using testing_support::kPlayer;  // who runs the program
using testing_support::kOldList;
using testing_support::kListReplaced;
using testing_support::kCannotStart;

struct Directory {
  const char* name;
  mode_t directory_mode;
  uid_t directory_owner;
  mode_t list_mode;
  uid_t list_owner;
  int status;
  bool replaced;
  // What a refusal before the title says after "Permission denied".
  std::string why = "";
};

void PrintTo(const Directory& value, std::ostream* out) { *out << value.name; }

class Directories : public testing::TestWithParam<Directory> {};

TEST_P(Directories, TheListIsRewrittenAndNothingIsLeftBehind) {
  SKIP_UNLESS_ROOT("the program runs as another user, in folders given to others");
  const Directory& d = GetParam();
  testing_support::TempDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string game = scratch.File("game");
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  const std::string list = game + "/" + kList;
  const std::string conf = game + "/" + kSetting;
  WriteFileBytes(list, kOldList);
  WriteFileBytes(conf, testing_support::SettingFor("tulip"));
  ASSERT_EQ(chown(list.c_str(), d.list_owner, d.list_owner), 0);
  ASSERT_EQ(chmod(list.c_str(), d.list_mode), 0);
  ASSERT_EQ(chown(game.c_str(), d.directory_owner, d.directory_owner), 0);
  ASSERT_EQ(chmod(game.c_str(), d.directory_mode), 0);

  testing_support::RunOptions options;
  options.user = kPlayer;
  options.group = kPlayer;
  TerminalRun run(SCORE_RESET_PROGRAM, game, options);
  // A list that may be neither written nor replaced is refused before
  // anything is drawn.
  if (d.status != kCannotStart) {
    ASSERT_TRUE(ReachPassword(run)) << run.error_output();
    run.Type("tulip\r");
  }
  EXPECT_TRUE(testing_support::ExitsWith(run, d.status));
  if (d.status == kCannotStart) {
    EXPECT_EQ(run.output(), "");
    EXPECT_EQ(run.error_output(),
              "score-reset: cannot rewrite " + kList + ": Permission denied\n" + d.why + "\n");
  }
  EXPECT_TRUE(Holds(run, list, d.replaced ? kResetList : kOldList));
  EXPECT_EQ(ListNames(game), kSetting + " " + kList);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Directories,
    testing::Values(
        Directory{"sticky_with_a_foreign_list", 01777, 0, 0666, kOther, kListReplaced, true},
        Directory{"sticky_with_ones_own_list", 01777, 0, 0644, kPlayer, kListReplaced, true},
        Directory{"write_and_search_only", 0311, kPlayer, 0644, kPlayer, kListReplaced, true},
        Directory{"read_only_with_a_writable_list", 0555, kPlayer, 0666, kPlayer, kListReplaced,
                  true},
        // The user's own list: the user may mend it.
        Directory{"read_only_with_a_read_only_list", 0555, kPlayer, 0444, kPlayer, kCannotStart,
                  false, "hint: you can let yourself write it: chmod u+w " + kList},
        // The directory takes no rename of another user's list, which may
        // not be written either: said before the title, not after both
        // confirmations.
        Directory{"sticky_with_a_foreign_read_only_list", 01777, 0, 0644, kOther, kCannotStart,
                  false,
                  "hint: root can give the directory and the file the operators' group: chgrp "
                  "games . " + kList + " && chmod g+w " + kList}),
    [](const auto& info) { return std::string(info.param.name); });

struct NewList {
  const char* name;
  mode_t directory_mode;
  mode_t umask;
  mode_t list_mode;
  // The mode of a list there before, which it keeps; 0 for none.
  mode_t old_list_mode = 0;
};

void PrintTo(const NewList& value, std::ostream* out) { *out << value.name; }

class NewLists : public testing::TestWithParam<NewList> {};

// A list that score-reset creates is shared with the directory's group in a
// set-group-ID directory, where the game and the operators are that group,
// whatever the umask; elsewhere it is any new file. One that was there keeps
// its mode, shared directory or not.
TEST_P(NewLists, TakeTheModeTheirDirectoryCallsFor) {
  const NewList& c = GetParam();
  testing_support::TempDirectory directory;
  if (testing_support::HasRootPrivilege()) {
    ASSERT_EQ(chown(directory.path().c_str(), 0, testing_support::kGames), 0);
  }
  ASSERT_EQ(chmod(directory.path().c_str(), c.directory_mode), 0);
  WriteFileBytes(directory.File(kSetting), testing_support::SettingFor("tulip"));
  if (c.old_list_mode != 0) {
    WriteFileBytes(directory.File(kList), testing_support::kOldList);
    ASSERT_EQ(chmod(directory.File(kList).c_str(), c.old_list_mode), 0);
  }
  testing_support::RunOptions options;
  options.umask = c.umask;
  TerminalRun run(SCORE_RESET_PROGRAM, directory.path(), options);
  ASSERT_TRUE(ReachPassword(run)) << run.error_output();
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_TRUE(Holds(run, directory.File(kList), kResetList));
  struct stat list;
  struct stat parent;
  ASSERT_EQ(stat(directory.File(kList).c_str(), &list), 0);
  ASSERT_EQ(stat(directory.path().c_str(), &parent), 0);
  EXPECT_EQ(list.st_mode & 07777, c.list_mode);
  if ((c.directory_mode & S_ISGID) != 0) {
    EXPECT_EQ(list.st_gid, parent.st_gid);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Created, NewLists,
    testing::Values(NewList{"shared_under_umask_077", 02775, 077, 0664},
                    NewList{"shared_under_umask_022", 02775, 022, 0664},
                    NewList{"plain_under_umask_077", 0755, 077, 0600},
                    NewList{"plain_under_umask_002", 0775, 002, 0664},
                    NewList{"plain_under_umask_022", 0755, 022, 0644},
                    NewList{"private_one_kept_in_a_shared_directory", 02775, 022, 0600, 0600},
                    NewList{"one_kept_in_a_shared_directory", 02775, 022, 0640, 0640}),
    [](const auto& info) { return std::string(info.param.name); });

// Where there is no list yet and the operator may not make one, there is
// nothing to rewrite: the refusal says who can make it first, and root's own
// first reset there does, for the group.
TEST(MissingList, InADirectoryTheOperatorMayNotWriteIsMadeByRootFirst) {
  SKIP_UNLESS_ROOT("the directory is root's and the program runs as an operator");
  testing_support::TempDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string game = scratch.File("game");
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  WriteFileBytes(game + "/" + kSetting, testing_support::SettingFor("tulip"));
  ASSERT_EQ(chown((game + "/" + kSetting).c_str(), 0, testing_support::kGames), 0);
  ASSERT_EQ(chmod((game + "/" + kSetting).c_str(), 0640), 0);
  ASSERT_EQ(chown(game.c_str(), 0, testing_support::kGames), 0);
  ASSERT_EQ(chmod(game.c_str(), 02755), 0);
  testing_support::RunOptions as_operator;
  as_operator.user = kPlayer;
  as_operator.group = testing_support::kGames;
  {
    TerminalRun run(SCORE_RESET_PROGRAM, game, as_operator);
    EXPECT_TRUE(testing_support::ExitsWith(run, kCannotStart));
    EXPECT_EQ(run.error_output(),
              "score-reset: cannot make " + kList + ": Permission denied\n"
              "hint: root can make it with a first reset: score-reset\n"
              "hint: the game can make it, as it keeps a first score\n");
  }
  TerminalRun by_root(SCORE_RESET_PROGRAM, game);
  ASSERT_TRUE(ReachPassword(by_root));
  by_root.Type("tulip\r");
  ASSERT_TRUE(testing_support::ExitsWith(by_root, kListReplaced));
  TerminalRun run(SCORE_RESET_PROGRAM, game, as_operator);
  ASSERT_TRUE(ReachPassword(run));
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_TRUE(Holds(run, game + "/" + kList, kResetList));
}

// Who the refusals name where the operator may not make files: the setting
// is root's to make, and a list under the operator's own setting only the
// game's, since root's run would not take that setting.
TEST(MissingFiles, InADirectoryTheOperatorMayNotWriteAreForWhoeverMayMakeThem) {
  SKIP_UNLESS_ROOT("the directory is root's and the program runs as an operator");
  testing_support::TempDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string game = scratch.File("game");
  ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
  WriteFileBytes(game + "/" + kList, kOldList);
  ASSERT_EQ(chown(game.c_str(), 0, testing_support::kGames), 0);
  ASSERT_EQ(chmod(game.c_str(), 02755), 0);
  testing_support::RunOptions as_operator;
  as_operator.user = kPlayer;
  as_operator.group = testing_support::kGames;
  // Where the operator may not make files, and where the operator may but
  // the directory is not theirs, so that a setting they made would lock the
  // others out: it is root's to make.
  for (const mode_t mode : {02755, 02775}) {
    ASSERT_EQ(chmod(game.c_str(), mode), 0);
    TerminalRun run(SCORE_RESET_PROGRAM, game, as_operator);
    EXPECT_TRUE(testing_support::ExitsWith(run, kCannotStart));
    EXPECT_EQ(run.error_output(), "score-reset: cannot read " + kSetting +
                                      ": No such file or directory\nhint: root can set the "
                                      "password here: score-reset-passwd\n");
  }
  ASSERT_EQ(chmod(game.c_str(), 02755), 0);
  ASSERT_EQ(unlink((game + "/" + kList).c_str()), 0);
  WriteFileBytes(game + "/" + kSetting, testing_support::SettingFor("tulip"));
  ASSERT_EQ(chown((game + "/" + kSetting).c_str(), kPlayer, testing_support::kGames), 0);
  ASSERT_EQ(chmod((game + "/" + kSetting).c_str(), 0600), 0);
  TerminalRun run(SCORE_RESET_PROGRAM, game, as_operator);
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotStart));
  EXPECT_EQ(run.error_output(),
            "score-reset: cannot make " + kList +
                ": Permission denied\nhint: the game can make it, as it keeps a first score\n");
}

}  // namespace

namespace {

// What a crash of a rewrite left, the list or the setting under its second
// name alone, in a directory where the operator may not put it back: said
// as a crash's leftover, by both programs, with root's rename back, which
// then lets the operator's run through.
TEST(LeftAside, IsSaidAsACrashsLeftoverWithRootsRenameBack) {
  SKIP_UNLESS_ROOT("the directory is root's, and the program runs as an operator");
  const std::string kLeftBehind = "0123456789abcdef";
  struct Case {
    std::string file;
    std::string program;
  } cases[] = {{kList, "score-reset"}, {kSetting, "score-reset-passwd"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing_support::TempDirectory scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
    const std::string game = scratch.File("game");
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    WriteFileBytes(game + "/" + kList, kOldList);
    WriteFileBytes(game + "/" + kSetting, testing_support::SettingFor("tulip"));
    for (const std::string& file : {kList, kSetting}) {
      ASSERT_EQ(chown((game + "/" + file).c_str(), 0, testing_support::kGames), 0);
      ASSERT_EQ(chmod((game + "/" + file).c_str(), file == kList ? 0664 : 0640), 0);
    }
    const std::string aside = files::RewriteName(c.file, setting::kRewriteTag, "old", kLeftBehind);
    ASSERT_EQ(rename((game + "/" + c.file).c_str(), (game + "/" + aside).c_str()), 0);
    ASSERT_EQ(chown(game.c_str(), 0, testing_support::kGames), 0);
    ASSERT_EQ(chmod(game.c_str(), 02755), 0);
    testing_support::RunOptions as_operator;
    as_operator.user = kPlayer;
    as_operator.group = testing_support::kGames;
    const std::string rename_back = "mv -- " + aside + " " + c.file;
    {
      TerminalRun run(SCORE_RESET_PROGRAM, game, as_operator);
      EXPECT_TRUE(testing_support::ExitsWith(run, kCannotStart));
      EXPECT_EQ(run.error_output(), "score-reset: a crash of " + c.program + " left " + c.file +
                                        " aside\nhint: root can put it back: " + rename_back +
                                        "\n");
    }
    if (c.file == kSetting) {
      // The setter says the same, and makes no setting in its place.
      TerminalRun set(SCORE_RESET_PASSWD_PROGRAM, game, as_operator);
      EXPECT_TRUE(testing_support::ExitsWith(set, testing_support::kCannotSetPassword));
      EXPECT_EQ(set.error_output(), "score-reset-passwd: a crash of " + c.program + " left " +
                                        c.file + " aside\nhint: root can put it back: " +
                                        rename_back + "\n");
      EXPECT_FALSE(testing_support::Exists(game + "/" + kSetting));
    }
    const auto followed = testing_support::RunPiped({"/bin/sh", "-c", rename_back}, game, "");
    ASSERT_EQ(followed.status, 0) << followed.errors;
    TerminalRun run(SCORE_RESET_PROGRAM, game, as_operator);
    ASSERT_TRUE(ReachPassword(run)) << run.Account();
    run.Type("tulip\r");
    EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
    EXPECT_TRUE(Holds(run, game + "/" + kList, kResetList));
  }
}

}  // namespace
