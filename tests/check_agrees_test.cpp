// --check and a real run are one judgement: over the states a games
// directory can be in (its kind, what stands at the list's and the
// setting's names, what crashed runs left), who runs the program and on what
// terminal, --check touches nothing, and says what the run then does: the
// same refusal, word for word and with the same status, before anything is
// drawn; or "ready", and the run goes through with the word, making the
// list, replacing it by a rename (a new file) or rewriting it in place (the
// same file), as --check said. Every mend a refusal prints is then followed,
// each of its alternatives from the state afresh, as the person it names:
// the refusal changes, and the run goes through or stops at a refusal with
// no mend; no mend gives others more than they had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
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
// A user who is none of the runners, with no name.
constexpr uid_t kNoRunner = 4321;

struct Runner {
  const char* name;
  uid_t user;
  gid_t group;
  // Groups it is in besides.
  std::vector<gid_t> other_groups = {};
};
void PrintTo(const Runner& runner, std::ostream* out) { *out << runner.name; }
// An operator runs in the group games; a member was added to it
// (usermod -a -G games) and runs in a group of its own.
const Runner kRunners[] = {{"root", 0, 0},
                           {"operator", kPlayer, kGames},
                           {"member", kOther, kOther, {kGames}},
                           {"outsider", kOther, kOther}};

// Who owns a games directory: root or an operator, each with the group
// games, or the runner itself, in its own group.
enum class DirectoryOwner { kRoot, kOperator, kRunner };
struct DirectoryKind {
  const char* name;
  mode_t mode;
  DirectoryOwner owner;
};
void PrintTo(const DirectoryKind& kind, std::ostream* out) { *out << kind.name; }
const DirectoryKind kDirectories[] = {
    {"2775", 02775, DirectoryOwner::kRoot},
    {"2755", 02755, DirectoryOwner::kRoot},
    {"3775", 03775, DirectoryOwner::kRoot},
    {"1777", 01777, DirectoryOwner::kRoot},
    {"0311", 0311, DirectoryOwner::kRoot},
    {"2775_operators", 02775, DirectoryOwner::kOperator},
    {"2755_operators", 02755, DirectoryOwner::kOperator},
    {"3775_operators", 03775, DirectoryOwner::kOperator},
    {"0755_runners", 0755, DirectoryOwner::kRunner},
};

enum class ListState {
  kAbsent,
  kRunners,
  kAnothers,
  kAnothersReadOnly,
  kRootsShared,
  kRootsReadOnly,
  kTwoNames,
  kLinkOfRoots,
  kLinkOfAnothers,
  kCrashedReset,
  kCrashedResetBothNames,
  kFifo,
  kDirectory,
};
// Each state with what a failure calls it.
template <typename State>
struct Named {
  State state;
  const char* name;
};
const Named<ListState> kListStates[] = {
    {ListState::kAbsent, "absent"},
    {ListState::kRunners, "the runner's"},
    {ListState::kAnothers, "another user's"},
    {ListState::kAnothersReadOnly, "another user's, not group-writable"},
    {ListState::kRootsShared, "root's"},
    {ListState::kRootsReadOnly, "root's, not group-writable"},
    {ListState::kTwoNames, "root's, with a second name"},
    {ListState::kLinkOfRoots, "root's link"},
    {ListState::kLinkOfAnothers, "another user's link"},
    {ListState::kCrashedReset, "under a crashed reset's second name alone"},
    {ListState::kCrashedResetBothNames, "with a crashed reset's second name"},
    {ListState::kFifo, "a FIFO"},
    {ListState::kDirectory, "a directory"},
};

enum class SettingState {
  kAbsent,
  kRoots,
  kRunners,
  kPlayers,
  kAnothers,
  kTwoNames,
  kCrashedSetter,
  kWithLeftoverName,
  kLinkOfRoots,
  kLinkOfAnothers,
  kFifo,
  kDirectory,
};
const Named<SettingState> kSettingStates[] = {
    {SettingState::kAbsent, "absent"},
    {SettingState::kRoots, "root's"},
    {SettingState::kRunners, "the runner's"},
    {SettingState::kPlayers, "the operator's"},
    {SettingState::kAnothers, "another user's"},
    {SettingState::kTwoNames, "root's, with a second name"},
    {SettingState::kCrashedSetter, "under a crashed setter's second name alone"},
    {SettingState::kWithLeftoverName, "with a crashed setter's second name"},
    {SettingState::kLinkOfRoots, "root's link"},
    {SettingState::kLinkOfAnothers, "another user's link"},
    {SettingState::kFifo, "a FIFO"},
    {SettingState::kDirectory, "a directory"},
};

struct Terminal {
  const char* name;
  int rows;
  int columns;
  bool controlling;
};
// The second terminal has one row fewer than kLeastRows, and the third has the size of the first,
// so that only the lack of a controlling terminal sets it apart.
const Terminal kTerminals[] = {{"controlling", 25, 80, true},
                               {"one_row_short", testing_support::kLeastRows - 1, 80, true},
                               {"not_controlling", 25, 80, false}};

// Built with files::RewriteName and the same tag that the setting's rewrite uses, so that mending
// takes the name for one of its own. The last part is fixed, which lets the test look for the name
// again after the run.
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
    // lstat describes a symbolic link itself, so a link swapped for the file it leads to shows as
    // a change.
    if (lstat((directory + "/" + name).c_str(), &status) != 0) continue;
    // The inode number tells a file from an equal copy put in its place, and the link count shows
    // a second name made or removed. Times are left out, since merely reading a file may change
    // its access time.
    std::string what = std::to_string(status.st_ino) + " " + std::to_string(status.st_mode) +
                       " " + std::to_string(status.st_uid) + ":" +
                       std::to_string(status.st_gid) + " " + std::to_string(status.st_nlink);
    // Only regular files are opened: opening a FIFO to read would wait for a writer and hang the
    // test.
    if (S_ISREG(status.st_mode)) what += " " + ReadFileBytes(directory + "/" + name);
    names[name] = what;
  }
  closedir(listing);
  return names;
}

// The file a path names, its links followed, as the rewrite follows them.
ino_t InodeOf(const std::string& path) {
  // 0 stands for no file at that path, which the test below relies on to tell a list that was made
  // from one that was replaced.
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Runs the shell command `command` in `game` as `as` would, on a terminal of
// its own; gives whether it went through, and what it said.
bool RunAs(const std::string& game, testing_support::RunOptions as, const std::string& command,
           std::string* said) {
  as.arguments = {"-c", command};
  as.controlling_terminal = true;
  TerminalRun run("/bin/sh", game, as);
  const int status = testing_support::ExitedWith(run.WaitForExit());
  *said = run.output() + run.error_output();
  return status == 0;
}

// How the sweep runs every program: under AddressSanitizer no leak check
// ends each of its runs (2.6 of every 5.9 ms of a run there), which the
// other tests make on the same paths.
testing_support::RunOptions SweepOptions() {
  testing_support::RunOptions options;
  if (const char* asan = getenv("ASAN_OPTIONS")) {
    options.environment.push_back(std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0");
  }
  return options;
}

testing_support::RunOptions AsRoot() { return SweepOptions(); }

// score-reset-passwd given the word, by whoever runs the command: a copy
// that any user may run, wherever the build lies. The sweep has nothing to
// do with the cost of a hash, so the setter makes the cheapest that
// score-reset takes (the fault library's FAULT_QUICK_HASH), where
// yescrypt's 16 MiB would be a third of the sweep's time.
std::string SetTheWord() {
  return std::string("printf '%s\\n%s\\n' ") + kWord + " " + kWord + " | LD_PRELOAD=" +
         testing_support::ReachableByAnyone(FAULTS_LIBRARY) + " FAULT_QUICK_HASH=1 " +
         testing_support::ReachableByAnyone(SCORE_RESET_PASSWD_PROGRAM);
}

// A mend as printed, and how its reader follows it: changing the directory
// or how the next run is made (its terminal, its groups). Gives "" where it
// went through, else what went wrong.
struct Mend {
  std::string name;
  std::function<std::string(const std::string& game, testing_support::RunOptions& runner)>
      follow;
  // Whether following it changes the directory, not only how the next run
  // is made (its terminal, its groups).
  bool changes_files = false;
  // Whether the mend, followed by root, says it makes root's own what
  // stands at the setting's name: a setting root's run replaces unread, or
  // makes anew. Others who could run before may not afterwards, as they
  // could not under any setting of root's that they may not read.
  bool takes_back = false;
};

// One hint line of a message: "hint: WHO can WHAT[: COMMAND]".
struct HintLine {
  std::string who;
  std::string what;
  std::string command;
};

std::vector<HintLine> HintsIn(const std::string& message) {
  std::vector<HintLine> hints;
  std::size_t at = 0;
  while ((at = message.find("\nhint: ", at)) != std::string::npos) {
    at += 7;
    const std::string line = message.substr(at, message.find('\n', at) - at);
    const auto can = line.find(" can ");
    if (can == std::string::npos) continue;
    HintLine hint{line.substr(0, can), line.substr(can + 5), ""};
    if (const auto colon = hint.what.find(": "); colon != std::string::npos) {
      hint.command = hint.what.substr(colon + 2);
      hint.what.resize(colon);
    }
    hints.push_back(hint);
  }
  return hints;
}

// What is wrong with the form of `message`, a refusal of `program`'s: its
// first line "PROGRAM: what: why" within 80 columns, then hint lines alone,
// each for one person ("you", "root", "the game", or a user "NAME, who owns
// it,") and with no placeholder for a name to fill in. "" where nothing is.
std::string FormFault(const std::string& program, const std::string& message) {
  if (message.empty() || message.back() != '\n') return "it does not end with a newline";
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t end = message.find('\n', at);
    lines.push_back(message.substr(at, end - at));
    at = end + 1;
  }
  if (!lines[0].starts_with(program + ": ")) return "its first line does not name the program";
  if (lines[0].size() > 80) return "its first line is longer than 80 columns";
  const std::vector<HintLine> hints = HintsIn(message);
  if (hints.size() != lines.size() - 1) return "a line below the first is no hint";
  for (const HintLine& hint : hints) {
    if (hint.who != "you" && hint.who != "root" && hint.who != "the game" &&
        !hint.who.ends_with(", who owns it,")) {
      return "a hint is for no one it may address: " + hint.who;
    }
    for (const char* placeholder : {"USER", "GROUP", "NAME", "FILE", "uid "}) {
      if (hint.command.find(placeholder) != std::string::npos) {
        return "a hint's command holds a placeholder: " + hint.command;
      }
    }
  }
  return "";
}

// What is wrong with the form of what the setter said in `game` as `runner`,
// given no word (its standard input empty): each message it printed, a note
// or its refusal, in the form FormFault checks. "" where nothing is.
std::string SetterFormFault(const std::string& game, testing_support::RunOptions runner) {
  runner.arguments = {"-c", testing_support::ReachableByAnyone(SCORE_RESET_PASSWD_PROGRAM) +
                                " </dev/null"};
  TerminalRun set("/bin/sh", game, runner);
  testing_support::ExitedWith(set.WaitForExit());
  const std::string said = set.error_output();
  const std::string program = "score-reset-passwd";
  if (said.empty()) return "it said nothing on stderr";
  for (std::size_t at = 0; at < said.size();) {
    std::size_t next = said.find("\n" + program + ": ", at);
    next = next == std::string::npos ? said.size() : next + 1;
    const std::string message = said.substr(at, next - at);
    if (const std::string fault = FormFault(program, message); !fault.empty()) {
      return fault + ": " + message;
    }
    at = next;
  }
  return "";
}

// The user a hint names: "you" the runner, "root", or "NAME, who owns it,".
testing_support::RunOptions AsWhoTheHintNames(const HintLine& hint,
                                              const testing_support::RunOptions& runner) {
  if (hint.who == "you") return runner;
  testing_support::RunOptions as = AsRoot();
  if (!hint.who.ends_with(", who owns it,")) return as;
  const std::string name = hint.who.substr(0, hint.who.find(','));
  if (const passwd* user = getpwnam(name.c_str())) {
    as.user = user->pw_uid;
    as.group = user->pw_gid;
  } else {
    as.user = as.group = static_cast<uid_t>(std::stoul(name.substr(name.find(' ') + 1)));
  }
  return as;
}

// `command` with each score-reset-passwd in it given the word (SetTheWord).
std::string WithTheWordGiven(std::string command) {
  const std::string setter = "score-reset-passwd";
  for (std::size_t at = 0; (at = command.find(setter, at)) != std::string::npos;) {
    const std::string given = SetTheWord();
    command.replace(at, setter.size(), given);
    at += given.size();
  }
  return command;
}

// The group a hint's command or words give the runner: "gpasswd -a USER G",
// "newgrp G", or "add you to the group G".
std::string GroupGiven(const HintLine& hint) {
  const auto last_word = [](const std::string& text) { return text.substr(text.rfind(' ') + 1); };
  if (hint.command.starts_with("gpasswd -a ") || hint.command.starts_with("newgrp ")) {
    return last_word(hint.command);
  }
  const std::string marker = "add you to the group ";
  if (hint.what.starts_with(marker)) {
    const std::string rest = hint.what.substr(marker.size());
    return rest.substr(0, rest.find(','));
  }
  return "";
}

// Whether `hint`, for root, makes the setting root's: root's setter, which
// replaces what stands at the setting's name, or makes it.
bool TakesBack(const HintLine& hint) {
  return hint.command.ends_with("score-reset-passwd");
}

// Follows a hint as the person it names, as printed: the command run by
// that person on a terminal of their own, or what its words ask done.
Mend FollowAsPrinted(const HintLine& hint) {
  const std::string name = hint.who + " can " + hint.what +
                           (hint.command.empty() ? "" : ": " + hint.command);
  if (const std::string group = GroupGiven(hint); !group.empty()) {
    // The group database is the machine's: the runner's next login, which
    // the command or its words give the group, is the next run's groups.
    return {name, [group](const std::string&, testing_support::RunOptions& runner) {
              const struct group* named = getgrnam(group.c_str());
              if (named == nullptr) return "no group named " + group;
              runner.other_groups.push_back(named->gr_gid);
              return std::string();
            }};
  }
  if (hint.what.starts_with("enlarge the window")) {
    return {name, [](const std::string&, testing_support::RunOptions& runner) {
              runner.rows = 25;
              runner.columns = 80;
              return std::string();
            }};
  }
  if (hint.command.starts_with("su - ") || hint.command.starts_with("runuser ") ||
      hint.what.starts_with("run score-reset from a shell of your own")) {
    // A login shell has a controlling terminal of its own, and runuser
    // keeps the caller's.
    return {name, [](const std::string&, testing_support::RunOptions& runner) {
              runner.controlling_terminal = true;
              return std::string();
            }};
  }
  if (hint.who == "the game") {
    // As a game that runs set-group-ID games makes it.
    return {name, [](const std::string& game, testing_support::RunOptions&) {
              std::string said;
              const std::string command = "install -m 0664 -g games /dev/null " + kList;
              return RunAs(game, AsRoot(), command, &said) ? "" : command + " failed: " + said;
            }};
  }
  if (hint.command == "score-reset") {
    return {name, [](const std::string& game, auto&) {
              TerminalRun first(SCORE_RESET_PROGRAM, game, AsRoot());
              if (!testing_support::ReachPassword(first)) return first.Account();
              first.Type(std::string(kWord) + "\r");
              return testing_support::ExitsWith(first, kListReplaced) ? std::string()
                                                                      : first.Account();
            }};
  }
  if (hint.command.empty()) {
    return {name, [](const std::string&, auto&) {
              return std::string("the hint gives no command, and the sweep knows no other way "
                                 "to follow it");
            }};
  }
  return {name, [hint](const std::string& game, testing_support::RunOptions& runner) {
            std::string said;
            const std::string command = WithTheWordGiven(hint.command);
            return RunAs(game, AsWhoTheHintNames(hint, runner), command, &said)
                       ? ""
                       : hint.command + " failed: " + said;
          }};
}

// The mend a hint offers, with what following it changes.
Mend Follow(const HintLine& hint, bool reader_is_root) {
  Mend mend = FollowAsPrinted(hint);
  mend.changes_files = GroupGiven(hint).empty() && !hint.command.empty() &&
                       !hint.command.starts_with("su - ") && !hint.command.starts_with("runuser ");
  if (hint.who == "the game") mend.changes_files = true;
  mend.takes_back =
      (hint.who == "root" || (hint.who == "you" && reader_is_root)) && TakesBack(hint);
  return mend;
}

// The mends a refusal offers its reader, one for each hint; none where it
// offers none, or only to look elsewhere.
std::vector<Mend> MendsIn(const std::string& refusal, bool reader_is_root = false) {
  std::vector<Mend> mends;
  for (const HintLine& hint : HintsIn(refusal)) {
    if (hint.what.starts_with("run score-reset where the game keeps")) continue;
    mends.push_back(Follow(hint, reader_is_root));
  }
  return mends;
}

// Whether `runner` may start a run in `game`, as --check says.
bool CouldRun(const std::string& game, const Runner& runner) {
  testing_support::RunOptions options = SweepOptions();
  options.user = runner.user;
  options.group = runner.group;
  options.other_groups = runner.other_groups;
  options.arguments = {"--check"};
  TerminalRun check(SCORE_RESET_PROGRAM, game, options);
  return testing_support::ExitedWith(check.WaitForExit()) == kListReplaced;
}

// What others (not the owner, not the group) may do with each name in
// `directory`, and the directory itself.
std::map<std::string, mode_t> OthersMay(const std::string& directory) {
  std::map<std::string, mode_t> may;
  struct stat status;
  if (stat(directory.c_str(), &status) == 0) may["."] = status.st_mode & 0007;
  for (const auto& [name, what] : Snapshot(directory)) {
    if (lstat((directory + "/" + name).c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
      may[name] = status.st_mode & 0007;
    }
  }
  return may;
}

class CheckAndRun
    : public testing::TestWithParam<std::tuple<DirectoryKind, Runner>> {
 protected:
  // Makes the state.
  void MakeState(const std::string& game, const DirectoryKind& directory,
                 const Runner& runner, ListState list, SettingState setting) {
    std::filesystem::remove_all(game);
    EXPECT_EQ(mkdir(game.c_str(), 0700), 0);
    const std::string conf = game + "/" + kSetting;
    const std::string seq = game + "/" + kList;
    // Hashed once for the whole sweep: a hash costs more than the rest of
    // a state.
    static const std::string word_setting = testing_support::QuickSettingFor(kWord);
    auto give = [](const std::string& path, uid_t owner, gid_t group, mode_t mode) {
      EXPECT_EQ(lchown(path.c_str(), owner, group), 0) << path;
      EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    };
    auto place = [&](const std::string& path, const std::string& bytes, uid_t owner,
                     gid_t group, mode_t mode) {
      WriteFileBytes(path, bytes);
      give(path, owner, group, mode);
    };
    // A link at `path`, of `link_owner`'s, to a file of root's beside it.
    auto link_to_roots = [&](const std::string& path, const std::string& real,
                             const std::string& bytes, mode_t mode, uid_t link_owner) {
      place(game + "/" + real, bytes, 0, kGames, mode);
      EXPECT_EQ(symlink(real.c_str(), path.c_str()), 0);
      EXPECT_EQ(lchown(path.c_str(), link_owner, link_owner), 0);
    };
    switch (setting) {
      case SettingState::kAbsent:
        break;
      case SettingState::kRoots:
        place(conf, word_setting, 0, kGames, 0640);
        break;
      case SettingState::kRunners:
        place(conf, word_setting, runner.user, runner.group, 0600);
        break;
      case SettingState::kAnothers:
        place(conf, word_setting, kNoRunner, kGames, 0640);
        break;
      case SettingState::kTwoNames:
        place(conf, word_setting, 0, kGames, 0640);
        EXPECT_EQ(link(conf.c_str(), (game + "/.y").c_str()), 0);
        break;
      case SettingState::kCrashedSetter:
        place(game + "/" + Leftover(kSetting), word_setting, 0, kGames, 0640);
        break;
      case SettingState::kWithLeftoverName:
        place(conf, word_setting, 0, kGames, 0640);
        EXPECT_EQ(link(conf.c_str(), (game + "/" + Leftover(kSetting)).c_str()), 0);
        break;
      case SettingState::kPlayers:
        place(conf, word_setting, kPlayer, kGames, 0600);
        break;
      case SettingState::kLinkOfRoots:
        link_to_roots(conf, "real.conf", word_setting, 0640, 0);
        break;
      case SettingState::kLinkOfAnothers:
        link_to_roots(conf, "real.conf", word_setting, 0640, kNoRunner);
        break;
      case SettingState::kFifo:
        EXPECT_EQ(mkfifo(conf.c_str(), 0640), 0);
        give(conf, 0, kGames, 0640);
        break;
      case SettingState::kDirectory:
        EXPECT_EQ(mkdir(conf.c_str(), 0755), 0);
        break;
    }
    switch (list) {
      case ListState::kAbsent:
        break;
      case ListState::kRunners:
        place(seq, kOldList, runner.user, kGames, 0664);
        break;
      case ListState::kAnothers:
        place(seq, kOldList, kNoRunner, kGames, 0664);
        break;
      case ListState::kAnothersReadOnly:
        place(seq, kOldList, kNoRunner, kGames, 0644);
        break;
      case ListState::kRootsShared:
        place(seq, kOldList, 0, kGames, 0664);
        break;
      case ListState::kRootsReadOnly:
        place(seq, kOldList, 0, kGames, 0644);
        break;
      case ListState::kTwoNames:
        place(seq, kOldList, 0, kGames, 0664);
        EXPECT_EQ(link(seq.c_str(), (game + "/.x").c_str()), 0);
        break;
      case ListState::kLinkOfRoots:
        link_to_roots(seq, "real.seq", kOldList, 0664, 0);
        break;
      case ListState::kLinkOfAnothers:
        link_to_roots(seq, "real.seq", kOldList, 0664, kNoRunner);
        break;
      case ListState::kCrashedReset:
        place(game + "/" + Leftover(kList), kOldList, runner.user, kGames, 0664);
        break;
      case ListState::kCrashedResetBothNames:
        place(seq, kOldList, runner.user, kGames, 0664);
        EXPECT_EQ(link(seq.c_str(), (game + "/" + Leftover(kList)).c_str()), 0);
        break;
      case ListState::kFifo:
        EXPECT_EQ(mkfifo(seq.c_str(), 0664), 0);
        break;
      case ListState::kDirectory:
        EXPECT_EQ(mkdir(seq.c_str(), 0775), 0);
        break;
    }
    switch (directory.owner) {
      case DirectoryOwner::kRoot:
        give(game, 0, kGames, directory.mode);
        break;
      case DirectoryOwner::kOperator:
        give(game, kPlayer, kGames, directory.mode);
        break;
      case DirectoryOwner::kRunner:
        give(game, runner.user, runner.group, directory.mode);
        break;
    }
  }
};

// --check, then a run, in `game` as `options` say: they must agree. Sets
// `refusal` to what both refused with, or to "" where the run went through.
void CheckThenRun(const std::string& game, testing_support::RunOptions options,
                  const std::string& state, std::string* refusal,
                  const std::function<void()>& before_the_run = {}) {
  const auto before = Snapshot(game);
  const ino_t old_list = InodeOf(game + "/" + kList);
  options.arguments = {"--check"};
  TerminalRun check(SCORE_RESET_PROGRAM, game, options);
  const int check_status = testing_support::ExitedWith(check.WaitForExit());
  ASSERT_EQ(Snapshot(game), before) << state << ": --check changed the directory\n"
                                    << check.Account();
  options.arguments = {};
  if (check_status == kListReplaced && before_the_run) before_the_run();

  TerminalRun run(SCORE_RESET_PROGRAM, game, options);
  if (check_status != kListReplaced) {
    // The same refusal, before anything is drawn.
    EXPECT_TRUE(testing_support::ExitsWith(run, check_status)) << state;
    EXPECT_EQ(run.error_output(), check.error_output()) << state;
    EXPECT_EQ(run.output(), "") << state;
    EXPECT_EQ(Snapshot(game), before) << state << ": a refused run changed the directory\n"
                                      << run.Account();
    *refusal = check.error_output();
    EXPECT_EQ(FormFault("score-reset", *refusal), "") << state << ": " << *refusal;
    ASSERT_NE(*refusal, "") << state << ": --check failed with status " << check_status
                            << " and said nothing";
    return;
  }
  *refusal = "";
  const std::string said = check.output();
  ASSERT_NE(said.find("score-reset: ready:"), std::string::npos) << state << ": " << said;
  ASSERT_TRUE(testing_support::ReachPassword(run)) << state << "\n--check said: " << said;
  run.Type(std::string(kWord) + "\r");
  ASSERT_TRUE(testing_support::ExitsWith(run, kListReplaced))
      << state << "\n--check said: " << said;
  const std::string list_path = game + "/" + kList;
  const std::string account = state + "\n--check said: " + said + run.Account();
  EXPECT_TRUE(testing_support::Holds(list_path, kResetList, account));
  const ino_t new_list = InodeOf(list_path);
  if (said.find("make " + kList) != std::string::npos) {
    EXPECT_EQ(old_list, 0u) << account;
  } else if (said.find("in place") != std::string::npos) {
    EXPECT_EQ(new_list, old_list) << account;
  } else {
    EXPECT_NE(said.find("by a rename"), std::string::npos) << account;
    EXPECT_NE(new_list, old_list) << account;
  }
  if (said.find("put back " + kList) != std::string::npos) {
    EXPECT_FALSE(testing_support::Exists(game + "/" + Leftover(kList))) << account;
  }
  if (said.find("put back " + kSetting) != std::string::npos) {
    EXPECT_TRUE(testing_support::Exists(game + "/" + kSetting)) << account;
    EXPECT_FALSE(testing_support::Exists(game + "/" + Leftover(kSetting))) << account;
  }
}

// The most mends one state may need, one after another: a terminal, a
// setting, a list, a group.
constexpr int kMostMends = 5;

// The runners who could run in the state a sweep made, found when first
// asked: before any mend that changes the directory is followed.
using WhoCouldRun = std::function<const std::vector<const Runner*>&()>;

// Follows `refusal`'s mend numbered `alternative`, then the first mend of
// each refusal after it, as the person each names, until the run goes
// through or a refusal offers no mend. Where the mends changed the
// directory, each runner who could run before them still can, unless root
// took the setting back.
void FollowTheMends(const std::string& game, testing_support::RunOptions runner,
                    const std::string& state, std::string refusal, std::size_t alternative,
                    const WhoCouldRun& who_could_run) {
  std::string followed = state;
  bool taken_back = false;
  bool files_changed = false;
  for (int mends = 0; mends < kMostMends; ++mends) {
    const std::vector<Mend> offered = MendsIn(refusal, runner.user == 0);
    if (offered.empty()) return;
    const Mend& mend = offered[mends == 0 ? alternative : 0];
    taken_back = taken_back || mend.takes_back;
    if (mend.changes_files && !files_changed) {
      who_could_run();
      files_changed = true;
    }
    followed += "\n  refused: " + refusal + "  followed: " + mend.name;
    const auto others_before = OthersMay(game);
    const std::string failed = mend.follow(game, runner);
    ASSERT_EQ(failed, "") << followed << "\n  the mend could not be followed as printed";

    for (const auto& [name, may] : OthersMay(game)) {
      const auto before = others_before.find(name);
      EXPECT_TRUE(before == others_before.end() || (may & ~before->second) == 0)
          << followed << "\n  the mend gave others more of " << name;
    }
    std::string next;
    CheckThenRun(game, runner, followed, &next, [&] {
      if (!files_changed || taken_back) return;
      for (const Runner* other : who_could_run()) {
        EXPECT_TRUE(CouldRun(game, *other))
            << followed << "\n  the " << other->name << ", who could run before, no longer can";
      }
    });
    if (testing::Test::HasFatalFailure() || next.empty()) return;
    ASSERT_NE(next, refusal) << followed << "\n  the mend changed nothing";
    refusal = next;
  }
  ADD_FAILURE() << followed << "\n  still refused after " << kMostMends << " mends";
}

TEST_P(CheckAndRun, AgreeInEveryStateAndEveryMendWorks) {
  SKIP_UNLESS_ROOT("the states give files to other users, and the runs switch user");
  const auto& [directory, runner] = GetParam();
  testing_support::TempDirectory scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string game = scratch.File("game");
  int states = 0;
  for (const auto& [list, list_name] : kListStates) {
    for (const auto& [setting, setting_name] : kSettingStates) {
      for (const Terminal& terminal : kTerminals) {
        ++states;
        MakeState(game, directory, runner, list, setting);
        const std::string state = std::string("directory ") + directory.name + ", list " +
                                  list_name + ", setting " + setting_name + ", terminal " +
                                  terminal.name + ", runner " + runner.name;
        testing_support::RunOptions options = SweepOptions();
        options.user = runner.user;
        options.group = runner.group;
        options.other_groups = runner.other_groups;
        options.rows = terminal.rows;
        options.columns = terminal.columns;
        options.controlling_terminal = terminal.controlling;
        std::string refusal;
        CheckThenRun(game, options, state, &refusal);
        if (HasFatalFailure()) return;
        // Only what stands at the list's name may leave no way on: the
        // setting is always the operators' to mend, or root's.
        // A directory with neither is no game's, unless the runner cannot
        // read it to see what a crashed reset left.
        const bool no_game_here = refusal.find("nothing to reset here") != std::string::npos &&
                                  (list == ListState::kAbsent || directory.mode == 0311);
        EXPECT_TRUE(refusal.find(kSetting) == std::string::npos || no_game_here ||
                    !MendsIn(refusal).empty())
            << state << ": the refusal offers no mend: " << refusal;
        // The files' mends are followed on the first terminal; on the
        // others, what would follow them is the same, but for the
        // terminal's own mend at the end.
        const bool files_refused = refusal.find("terminal") == std::string::npos;
        if (&terminal != &kTerminals[0] && files_refused) continue;
        // What the setter says here, from the same state, is in the same
        // form. It reads the setting alone, and of the list only whether
        // there is one: two of the list's states show all it says.
        if (&terminal == &kTerminals[0] &&
            (list == ListState::kAbsent || list == ListState::kRunners)) {
          MakeState(game, directory, runner, list, setting);
          EXPECT_EQ(SetterFormFault(game, options), "") << state;
          MakeState(game, directory, runner, list, setting);
        }
        const std::size_t alternatives = MendsIn(refusal).size();
        std::optional<std::vector<const Runner*>> could_run;
        const std::string refused = runner.name;
        const WhoCouldRun who_could_run = [&]() -> const std::vector<const Runner*>& {
          if (!could_run) {
            could_run.emplace();
            for (const Runner& other : kRunners) {
              // The runner was refused here.
              if (other.name == refused) continue;
              if (CouldRun(game, other)) could_run->push_back(&other);
            }
          }
          return *could_run;
        };
        for (std::size_t alternative = 0; alternative < alternatives; ++alternative) {
          if (alternative > 0) MakeState(game, directory, runner, list, setting);
          FollowTheMends(game, options, state, refusal, alternative, who_could_run);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(states, 0);
}

// Six directories by three runners give 18 tests, each walking all the states itself.
INSTANTIATE_TEST_SUITE_P(
    States, CheckAndRun,
    testing::Combine(testing::ValuesIn(kDirectories), testing::ValuesIn(kRunners)),
    [](const auto& info) {
      // Gives names such as 2775_operator. GoogleTest wants them unique and made of letters,
      // digits and underscores, which the names in both tables must keep to.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
