// --check and a real run are one judgement: over the states a games
// directory can be in (its kind, what stands at the list's and the
// setting's names, what crashed runs left), who runs the program and on what
// terminal, --check touches nothing, and says what the run then does: the
// same refusal, word for word and with the same status, before anything is
// drawn; or "ready", and the run goes through with the word, making the
// list, replacing it by a rename (a new file) or rewriting it in place (the
// same file), as --check said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "files/replacement_file.h"
#include "setting/file_names.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/needs_root.h"
#include "tests/password_hash.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"
#include "tests/test_users.h"

namespace {

using testing_support::kGames;
using testing_support::kList;
using testing_support::kOldList;
using testing_support::kOther;
using testing_support::kPlayer;
using testing_support::kResetList;
using testing_support::kSetting;
using testing_support::ReadFileBytes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;
using testing_support::kListReplaced;

constexpr char kWord[] = "tulip";

struct Runner {
  const char* name;
  uid_t user;
  gid_t group;
};
void PrintTo(const Runner& runner, std::ostream* out) { *out << runner.name; }
const Runner kRunners[] = {
    {"root", 0, 0}, {"operator", kPlayer, kGames}, {"outsider", kOther, kOther}};

struct DirectoryKind {
  const char* name;
  mode_t mode;
  bool owned_by_runner;  // otherwise root's, group games
};
void PrintTo(const DirectoryKind& kind, std::ostream* out) { *out << kind.name; }
const DirectoryKind kDirectories[] = {
    {"2775", 02775, false}, {"2755", 02755, false}, {"3775", 03775, false},
    {"1777", 01777, false}, {"0755_runners", 0755, true}, {"0311", 0311, false},
};

enum class ListState {
  kAbsent,
  kRunners,
  kRootsShared,
  kRootsReadOnly,
  kTwoNames,
  kLinkOfRoots,
  kCrashedReset,
  kFifo,
  kDirectory,
};
const ListState kListStates[] = {ListState::kAbsent,        ListState::kRunners,
                                 ListState::kRootsShared,   ListState::kRootsReadOnly,
                                 ListState::kTwoNames,      ListState::kLinkOfRoots,
                                 ListState::kCrashedReset,  ListState::kFifo,
                                 ListState::kDirectory};

enum class SettingState { kRoots, kCrashedSetter, kWithLeftoverName, kPlayers };
const SettingState kSettingStates[] = {SettingState::kRoots, SettingState::kCrashedSetter,
                                       SettingState::kWithLeftoverName, SettingState::kPlayers};

struct Terminal {
  const char* name;
  int rows;
  int columns;
  bool controlling;
};
const Terminal kTerminals[] = {{"controlling", 25, 80, true},
                               {"one_row_short", testing_support::kLeastRows - 1, 80, true},
                               {"not_controlling", 25, 80, false}};

std::string Leftover(const std::string& file) {
  return files::RewriteName(file, setting::kRewriteTag, "old", "0123456789abcdef");
}

// Every name in `directory` with what stands there: for telling whether
// anything changed.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
  std::map<std::string, std::string> names;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status;
    if (lstat((directory + "/" + name).c_str(), &status) != 0) continue;
    std::string what = std::to_string(status.st_ino) + " " + std::to_string(status.st_mode) +
                       " " + std::to_string(status.st_uid) + ":" +
                       std::to_string(status.st_gid) + " " + std::to_string(status.st_nlink);
    if (S_ISREG(status.st_mode)) what += " " + ReadFileBytes(directory + "/" + name);
    names[name] = what;
  }
  closedir(listing);
  return names;
}

// The file a path names, its links followed, as the rewrite follows them.
ino_t InodeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class CheckAndRun
    : public testing::TestWithParam<std::tuple<DirectoryKind, Runner>> {
 protected:
  // Makes the state; gives its name, for the failures to say.
  std::string MakeState(const std::string& game, const DirectoryKind& directory,
                        const Runner& runner, ListState list, SettingState setting) {
    std::filesystem::remove_all(game);
    EXPECT_EQ(mkdir(game.c_str(), 0700), 0);
    const std::string conf = game + "/" + kSetting;
    const std::string seq = game + "/" + kList;
    const std::string word_setting = testing_support::SettingFor(kWord);
    auto give = [](const std::string& path, uid_t owner, gid_t group, mode_t mode) {
      EXPECT_EQ(lchown(path.c_str(), owner, group), 0) << path;
      EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    };
    switch (setting) {
      case SettingState::kRoots:
        WriteFileBytes(conf, word_setting);
        give(conf, 0, kGames, 0640);
        break;
      case SettingState::kCrashedSetter:
        WriteFileBytes(game + "/" + Leftover(kSetting), word_setting);
        give(game + "/" + Leftover(kSetting), 0, kGames, 0640);
        break;
      case SettingState::kWithLeftoverName:
        WriteFileBytes(conf, word_setting);
        give(conf, 0, kGames, 0640);
        EXPECT_EQ(link(conf.c_str(), (game + "/" + Leftover(kSetting)).c_str()), 0);
        break;
      case SettingState::kPlayers:
        WriteFileBytes(conf, word_setting);
        give(conf, kPlayer, kGames, 0600);
        break;
    }
    switch (list) {
      case ListState::kAbsent:
        break;
      case ListState::kRunners:
        WriteFileBytes(seq, kOldList);
        give(seq, runner.user, kGames, 0664);
        break;
      case ListState::kRootsShared:
        WriteFileBytes(seq, kOldList);
        give(seq, 0, kGames, 0664);
        break;
      case ListState::kRootsReadOnly:
        WriteFileBytes(seq, kOldList);
        give(seq, 0, kGames, 0644);
        break;
      case ListState::kTwoNames:
        WriteFileBytes(seq, kOldList);
        give(seq, 0, kGames, 0664);
        EXPECT_EQ(link(seq.c_str(), (game + "/.x").c_str()), 0);
        break;
      case ListState::kLinkOfRoots:
        WriteFileBytes(game + "/real.seq", kOldList);
        give(game + "/real.seq", 0, kGames, 0664);
        EXPECT_EQ(symlink("real.seq", seq.c_str()), 0);
        break;
      case ListState::kCrashedReset:
        WriteFileBytes(game + "/" + Leftover(kList), kOldList);
        give(game + "/" + Leftover(kList), runner.user, kGames, 0664);
        break;
      case ListState::kFifo:
        EXPECT_EQ(mkfifo(seq.c_str(), 0664), 0);
        break;
      case ListState::kDirectory:
        EXPECT_EQ(mkdir(seq.c_str(), 0775), 0);
        break;
    }
    give(game, directory.owned_by_runner ? runner.user : 0,
         directory.owned_by_runner ? runner.group : kGames, directory.mode);
    return std::string("directory ") + directory.name + ", list state " +
           std::to_string(static_cast<int>(list)) + ", setting state " +
           std::to_string(static_cast<int>(setting));
  }
};

TEST_P(CheckAndRun, AgreeInEveryState) {
  SKIP_UNLESS_ROOT("the states give files to other users, and the runs switch user");
  const auto& [directory, runner] = GetParam();
  testing_support::TempDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string game = scratch.File("game");
  int states = 0;
  for (const ListState list : kListStates) {
    for (const SettingState setting : kSettingStates) {
      for (const Terminal& terminal : kTerminals) {
        ++states;
        const std::string state = MakeState(game, directory, runner, list, setting) +
                                  ", terminal " + terminal.name;
        testing_support::RunOptions options;
        options.user = runner.user;
        options.group = runner.group;
        options.rows = terminal.rows;
        options.columns = terminal.columns;
        options.controlling_terminal = terminal.controlling;

        const auto before = Snapshot(game);
        const ino_t old_list = InodeOf(game + "/" + kList);
        options.arguments = {"--check"};
        TerminalRun check(SCORE_RESET_PROGRAM, game, options);
        const int check_status = testing_support::ExitedWith(check.WaitForExit());
        ASSERT_EQ(Snapshot(game), before) << state << ": --check changed the directory";
        options.arguments = {};

        TerminalRun run(SCORE_RESET_PROGRAM, game, options);
        if (check_status != kListReplaced) {
          // The same refusal, before anything is drawn.
          EXPECT_TRUE(testing_support::ExitsWith(run, check_status)) << state;
          EXPECT_EQ(run.error_output(), check.error_output()) << state;
          EXPECT_EQ(run.output(), "") << state;
          EXPECT_EQ(Snapshot(game), before) << state << ": a refused run changed the directory";
          continue;
        }
        const std::string said = check.output();
        ASSERT_NE(said.find("score-reset: ready:"), std::string::npos) << state << ": " << said;
        ASSERT_TRUE(testing_support::ReachPassword(run)) << state << "\n--check said: " << said;
        run.Type(std::string(kWord) + "\r");
        ASSERT_TRUE(testing_support::ExitsWith(run, kListReplaced))
            << state << "\n--check said: " << said;
        const std::string list_path = game + "/" + kList;
        EXPECT_EQ(ReadFileBytes(list_path), kResetList) << state;
        const ino_t new_list = InodeOf(list_path);
        if (said.find("make " + kList) != std::string::npos) {
          EXPECT_EQ(old_list, 0u) << state << ": " << said;
        } else if (said.find("in place") != std::string::npos) {
          EXPECT_EQ(new_list, old_list) << state << ": " << said;
        } else {
          EXPECT_NE(said.find("by a rename"), std::string::npos) << state << ": " << said;
          EXPECT_NE(new_list, old_list) << state << ": " << said;
        }
        if (said.find("put back " + kList) != std::string::npos) {
          EXPECT_FALSE(testing_support::Exists(game + "/" + Leftover(kList))) << state;
        }
        if (said.find("put back " + kSetting) != std::string::npos) {
          EXPECT_TRUE(testing_support::Exists(game + "/" + kSetting)) << state;
          EXPECT_FALSE(testing_support::Exists(game + "/" + Leftover(kSetting))) << state;
        }
      }
    }
  }
  EXPECT_GT(states, 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, CheckAndRun,
    testing::Combine(testing::ValuesIn(kDirectories), testing::ValuesIn(kRunners)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
