#include "reset/judgement.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "base/base.h"
#include "console/terminal/terminal.h"
#include "reset/score_list.h"
#include "reset/screen_layout.h"
#include "setting/crypt_work_area.h"
#include "setting/setting_replacement.h"

namespace reset {

namespace {

// The first check of all. Throws Refusal.
void RefuseBorrowedRights() {
  if (!base::RunsWithBorrowedRights()) return;
  char program[4096];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
  throw Refusal{Outcome::kCannotStart,
                "refusing to run set-user-ID or set-group-ID" +
                    (length > 0 && static_cast<std::size_t>(length) < sizeof program
                         ? base::Hint(base::Person(0, "root"), "take the set-ID bits away",
                                      "chmod u-s,g-s " +
                                          base::ShellWord(std::string_view(program, length)))
                         : "")};
}

// Where this user may not write the list, who may let it, and how: a list
// that can be neither written nor replaced stops the run; "" elsewhere.
std::string HowToLetWrite(const std::string& name, const files::ResolvedPath& list) {
  if (!list.file || !S_ISREG(list.file->st_mode) ||
      faccessat(list.directory.get(), list.name.c_str(), W_OK, AT_EACCESS) == 0 ||
      errno != EACCES) {
    return "";
  }
  struct stat directory;
  if (fstat(list.directory.get(), &directory) < 0) return "";
  return files::HowToLetTheGroup(files::GroupAccess::kWrite, name, *list.file, directory);
}

// The checks of the files a run makes before it draws anything: what a
// crashed score-reset-passwd or reset left, and what the mend would make of
// it; the setting's trust, form and cost; the list, its names and its
// directory. Reads, but touches nothing. Throws Refusal.
Ready CheckTheFiles(const GameDirectory& game) {
  Ready ready;
  const std::string setting_context = "cannot read " + game.setting_name;
  try {
    ready.setting = files::ForeseeMend(game.setting_name, setting::kRewriteTag, setting_context);
    ready.password = setting::LoadPasswordSetting(game.setting_name, ready.setting);
  } catch (const setting::UntrustedSetting& error) {
    throw Refusal{Outcome::kCannotStart, error.what()};
  } catch (const base::FileError& error) {
    throw Refusal{Outcome::kCannotStart, error.what() + setting::HowToTakeBack(game.at_setting)};
  } catch (const setting::SettingError& error) {
    throw Refusal{Outcome::kCannotStart, error.what() + setting::HowToTakeBack(game.at_setting)};
  }
  // The rule for links is checked before anything is drawn, and again, on
  // the very directory used, when the list is rewritten.
  try {
    ready.list =
        files::ForeseeMend(game.list_name, kListRewriteTag, "cannot use " + game.list_name);
    if (!ready.list.target.file && ready.list.old_left_behind) {
      throw Refusal{Outcome::kCannotStart,
                    files::LeftAside(game.list_name, "score-reset", *ready.list.old_left_behind)};
    }
    // A list that is not there yet is made by whoever may write its
    // directory: the game, or root's own first reset where root's run
    // would take the setting.
    if (!ready.list.target.file &&
        faccessat(ready.list.target.directory.get(), ".", W_OK | X_OK, AT_EACCESS) < 0 &&
        errno == EACCES) {
      throw Refusal{Outcome::kCannotStart,
                    "cannot make " + game.list_name + ": " +
                        strerror(EACCES) +
                        (ready.password.owner == 0
                             ? base::Hint("root", "make it with a first reset", "score-reset")
                             : "") +
                        base::Hint("the game", "make it, as it keeps a first score")};
    }
    // Said before anything is drawn rather than after both confirmations.
    files::CheckSurelyReplaceable(
        ready.list.target, "cannot rewrite " + game.list_name, ResetListBytes());
  } catch (const base::FileError& error) {
    throw Refusal{Outcome::kCannotStart,
                  error.what() + HowToLetWrite(game.list_name, ready.list.target)};
  }
  // A hash whose memory the limits do not leave would fail only after both
  // confirmations.
  if (!setting::HashHasRoom(ready.password.hash)) {
    throw Refusal{Outcome::kOutOfMemory,
                  "out of memory: checking the password needs " +
                      std::to_string(setting::RoomForTheHash(ready.password.hash) >> 20) +
                      " MiB"};
  }
  return ready;
}

// The ways to run the program, as the user this run is, on a terminal that
// is the session's own: a login shell, which has a controlling terminal of
// its own, or root's runuser, which keeps the caller's, or sudo where it is
// installed. A user with no name has no login, nor any for runuser.
std::string HowToRunHere(uid_t runner) {
  const passwd* user = getpwuid(runner);
  if (user == nullptr) {
    return base::Hint("you", "run score-reset from a shell of your own, not su -c");
  }
  const std::string name = base::ShellWord(user->pw_name);
  std::string hints = base::Hint("you", "log in as " + name + ", then run score-reset",
                                 "su - " + name) +
                      base::Hint(base::Person(0, "root"), "run it on this terminal",
                                 "runuser -u " + name + " -- score-reset");
  if (access("/usr/bin/sudo", X_OK) == 0) {
    hints +=
        base::Hint(base::Person(0, "root"), "run it with sudo", "sudo -u " + name + " score-reset");
  }
  return hints;
}

// The checks of the terminal a run is given. Throws Refusal.
void CheckTheTerminal(const GameDirectory& game, const TerminalFacts& terminal) {
  // Under su -c the program runs in a session of its own with no
  // controlling terminal: Ctrl-C and a resized window would go to su.
  if (terminal.foreign) {
    throw Refusal{Outcome::kCannotStart,
                  "the terminal is not this session's, as under su -c" + HowToRunHere(game.runner)};
  }
  if (const auto& size = terminal.size; size && base::TooSmall(*size, kSmallestScreen)) {
    const auto& least = kSmallestScreen;
    const std::string needed = std::to_string(least.columns) + " by " + std::to_string(least.rows);
    throw Refusal{Outcome::kCannotStart,
                  "the terminal is too small: " + std::to_string(size->columns) + " by " +
                      std::to_string(size->rows) + ", and it needs " + needed +
                      base::Hint("you", "enlarge the window to " + needed)};
  }
}

}  // namespace

TerminalFacts TerminalHere() {
  return {.foreign = isatty(STDIN_FILENO) && tcgetsid(STDIN_FILENO) < 0,
          .size = console::ScreenSize(STDIN_FILENO, STDOUT_FILENO)};
}

Ready Judge(const GameDirectory& game, const TerminalFacts& terminal) {
  RefuseBorrowedRights();
  Ready ready = CheckTheFiles(game);
  CheckTheTerminal(game, terminal);
  return ready;
}

std::string WhatARunWouldDo(const GameDirectory& game, const Ready& ready) {
  const std::string list = DescribeList(game);
  std::string first;
  if (ready.setting.put_back_from) {
    first += "first put back " + game.setting_name + " from " +
             base::ShellWord(*ready.setting.put_back_from) + ", then ";
  }
  std::string how;
  const std::string context = "cannot use " + list;
  if (!ready.list.target.file) {
    how = "make " + list + ", which is absent";
  } else {
    if (ready.list.put_back_from) {
      how = "put back " + list + " from " + base::ShellWord(*ready.list.put_back_from) + " and ";
    }
    const auto in_place = files::WhyInPlace(ready.list.target, context);
    how += in_place ? "rewrite " + list + " in place, since " + *in_place
                    : "replace " + list + " by a rename";
  }
  return "score-reset: ready: run here by " + base::DescribeUser(game.runner) + ", it would " +
         first + "take the password from " + game.setting_name + ", owned by " +
         base::DescribeUser(ready.password.owner) + ", and " + how + "\n";
}

}  // namespace reset
