// score-reset: wipes the score list score.seq in the current directory after
// two confirmations, the space bar and the password.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "base/base.h"
#include "console/terminal/terminal.h"
#include "console/terminal_console.h"
#include "files/files.h"
#include "reset/accepted_entry.h"
#include "reset/main_sequence.h"
#include "reset/outcome.h"
#include "reset/score_list.h"
#include "reset/screen_layout.h"
#include "setting/crypt_work_area.h"
#include "setting/password_rule.h"
#include "setting/password_setting.h"
#include "setting/setting_replacement.h"

namespace {

std::string Usage() {
  return "Usage: score-reset [--check | -h | --help | --version]\n" +
         base::Wrapped(std::string("Wipes the score list ") + reset::kScoreListFileName +
                       " in the current directory, after the space bar and the reset "
                       "password. The password's hash is read from " +
                       setting::kSettingFileName +
                       " in the same directory; score-reset-passwd sets it. To back out "
                       "and keep the list, press Ctrl-C at either screen, or Enter on an "
                       "empty entry.") +
         "\n"
         "  --check  make the checks a run makes before its title, touch nothing,\n"
         "           and say in one line what a run here would do\n"
         "\n" +
         base::Wrapped(base::kMessageForm) + "\n" + base::ExitStatusText(reset::kExitStatuses);
}

using reset::Outcome;

const base::ProgramInfo kProgram = {"score-reset", SCORE_RESET_VERSION, Usage, "--check",
                                    reset::ExitStatus(Outcome::kCannotStart)};

Outcome Fail(Outcome outcome, const std::string& message) {
  std::fprintf(stderr, "score-reset: %s\n", message.c_str());
  return outcome;
}

// Said without taking any memory, since there is none: stderr is unbuffered.
Outcome OutOfMemory(Outcome outcome) {
  const bool replaced = outcome == Outcome::kListReplaced;
  std::fputs(replaced
                 ? "score-reset: out of memory: Cannot allocate memory; score.seq was reset\n"
                 : "score-reset: out of memory: Cannot allocate memory; score.seq is unchanged\n",
             stderr);
  return replaced ? outcome : Outcome::kOutOfMemory;
}

using reset::WhatBecameOfTheList;

// What the exception that cut the dialogue short came to, said on stderr.
// `drawn` says whether anything reached the screen.
Outcome Report(const std::exception_ptr& cause, bool drawn, Outcome outcome) {
  try {
    std::rethrow_exception(cause);
  } catch (const base::KeyboardEnded&) {
    return Fail(outcome, "the keyboard was closed before the password was "
                         "entered; score.seq is unchanged");
  } catch (const base::TerminalError& error) {
    // A screen that could never be written: the program could not start.
    if (!drawn) return Fail(Outcome::kCannotStart, error.what());
    return Fail(outcome, base::AddToFirstLine(error.what(), WhatBecameOfTheList(outcome)));
  } catch (const base::FileError& error) {
    return Fail(Outcome::kRewriteFailed,
                base::AddToFirstLine(error.what(), WhatBecameOfTheList(outcome)));
  } catch (const reset::CheckError& error) {
    return Fail(Outcome::kCannotCheck,
                base::AddToFirstLine(error.what(), WhatBecameOfTheList(outcome)));
  } catch (const std::bad_alloc&) {
    return OutOfMemory(outcome);
  }
}

// Far more than any password: an entry of the longest password and one more
// character is then refused for its length, whatever it holds.
constexpr std::size_t kKeptCharacters = 256;
static_assert(kKeptCharacters > setting::kLongestPassword,
              "an entry longer than the longest password must be seen as such");

console::ConsoleRules TheConsoleRules() {
  // No password begins with a space: one typed first at the password screen
  // is the space bar pressed twice, the second press arriving once the
  // screen is up.
  return {.file_tag = reset::kListRewriteTag,
          .smallest_screen = reset::kSmallestScreen,
          .kept_characters = kKeptCharacters,
          .leading_space_ignored = true,
          .file_mode = reset::kListMode};
}

// Runs the dialogue on the terminal and says what it came to. Whatever is
// said, is said with the terminal handed back but the console still there:
// a signal held through the rewrite takes its course only once the console
// goes, after the message.
Outcome Converse(const setting::PasswordSetting& password) {
  console::TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, TheConsoleRules());
  // Until the sequence says otherwise, the list is as it was.
  Outcome outcome = Outcome::kListKept;
  try {
    reset::MainSequence(terminal, password, outcome);
  } catch (const base::ProgramEnd&) {
    return outcome;
  } catch (...) {
    const std::exception_ptr cause = std::current_exception();
    terminal.HandBack();
    return Report(cause, terminal.drawn(), outcome);
  }
  return outcome;  // not reached: the sequence ends the program
}

// What stops a run before it draws anything: its outcome and its message.
struct Refusal {
  Outcome outcome;
  std::string message;
};

// What a run that may start uses, and what it mends first: the files as
// they will stand once what crashed rewrites left is mended.
struct Ready {
  setting::PasswordSetting password;
  files::MendForecast setting;
  files::MendForecast list;
};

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
std::string HowToLetWrite(const files::ResolvedPath& list) {
  if (!list.file || !S_ISREG(list.file->st_mode) ||
      faccessat(list.directory.get(), list.name.c_str(), W_OK, AT_EACCESS) == 0 ||
      errno != EACCES) {
    return "";
  }
  struct stat directory;
  if (fstat(list.directory.get(), &directory) < 0) return "";
  return files::HowToLetTheGroup(files::GroupAccess::kWrite, setting::kScoreListFileName,
                                 *list.file, directory);
}

// The checks of the files a run makes before it draws anything: what a
// crashed score-reset-passwd or reset left, and what the mend would make of
// it; the setting's trust, form and cost; the list, its names and its
// directory. Reads, but touches nothing. Throws Refusal.
Ready CheckTheFiles() {
  Ready ready;
  const std::string setting_context = std::string("cannot read ") + setting::kSettingFileName;
  try {
    ready.setting = files::ForeseeMend(setting::kSettingFileName, setting::kRewriteTag,
                                       setting_context);
    ready.password = setting::LoadPasswordSetting(setting::kSettingFileName, ready.setting);
  } catch (const setting::UntrustedSetting& error) {
    throw Refusal{Outcome::kCannotStart, error.what()};
  } catch (const base::FileError& error) {
    throw Refusal{Outcome::kCannotStart, error.what() + setting::HowToTakeBack()};
  } catch (const setting::SettingError& error) {
    throw Refusal{Outcome::kCannotStart, error.what() + setting::HowToTakeBack()};
  }
  // The rule for links is checked before anything is drawn, and again, on
  // the very directory used, when the list is rewritten.
  try {
    ready.list = files::ForeseeMend(setting::kScoreListFileName, reset::kListRewriteTag,
                                    std::string("cannot use ") + setting::kScoreListFileName);
    // A list that is not there yet is made by whoever may write its
    // directory: the game, or root's own first reset where root's run
    // would take the setting.
    if (!ready.list.target.file &&
        faccessat(ready.list.target.directory.get(), ".", W_OK | X_OK, AT_EACCESS) < 0 &&
        errno == EACCES) {
      throw Refusal{Outcome::kCannotStart,
                    std::string("cannot make ") + setting::kScoreListFileName + ": " +
                        strerror(EACCES) +
                        (ready.password.owner == 0
                             ? base::Hint("root", "make it with a first reset", "score-reset")
                             : "") +
                        base::Hint("the game", "make it, as it keeps a first score")};
    }
    // Said before anything is drawn rather than after both confirmations.
    files::CheckSurelyReplaceable(
        ready.list.target,
        std::string("cannot rewrite ") + setting::kScoreListFileName, reset::ResetListBytes());
  } catch (const base::FileError& error) {
    throw Refusal{Outcome::kCannotStart, error.what() + HowToLetWrite(ready.list.target)};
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
std::string HowToRunHere() {
  const passwd* user = getpwuid(geteuid());
  if (user == nullptr) {
    return base::Hint("you", "run score-reset from a shell of your own, not su -c");
  }
  const std::string name = base::ShellWord(user->pw_name);
  std::string hints = base::Hint("you", "log in as " + name + ", then run score-reset",
                                 "su - " + name) +
                      base::Hint(base::Person(0, "root"), "run it on this terminal",
                                 "runuser -u " + name + " -- score-reset");
  if (access("/usr/bin/sudo", X_OK) == 0) {
    hints += base::Hint(base::Person(0, "root"), "run it with sudo", "sudo -u " + name + " score-reset");
  }
  return hints;
}

// The checks of the terminal a run is given. Throws Refusal.
void CheckTheTerminal() {
  // Under su -c the program runs in a session of its own with no
  // controlling terminal: Ctrl-C and a resized window would go to su.
  // The ways that work, for the user this run is: a login shell, which
  // has a controlling terminal of its own, or root's runuser, which keeps
  // the caller's.
  if (isatty(STDIN_FILENO) && tcgetsid(STDIN_FILENO) < 0) {
    throw Refusal{Outcome::kCannotStart,
                  "the terminal is not this session's, as under su -c" + HowToRunHere()};
  }
  if (const auto size = console::ScreenSize(STDIN_FILENO, STDOUT_FILENO);
      size && base::TooSmall(*size, reset::kSmallestScreen)) {
    const auto& least = reset::kSmallestScreen;
    const std::string needed = std::to_string(least.columns) + " by " + std::to_string(least.rows);
    throw Refusal{Outcome::kCannotStart,
                  "the terminal is too small: " + std::to_string(size->columns) + " by " +
                      std::to_string(size->rows) + ", and it needs " + needed +
                      base::Hint("you", "enlarge the window to " + needed)};
  }
}

// "score.seq", or "score.seq (a link to TARGET)".
std::string DescribeList() {
  std::string name = setting::kScoreListFileName;
  char target[4096];
  const ssize_t length = readlink(setting::kScoreListFileName, target, sizeof target);
  if (length < 0 || static_cast<std::size_t>(length) == sizeof target) return name;
  return name + " (a link to " + base::Printable(std::string(target, length)) + ")";
}

// Everything a run decides before its title, decided once: --check says
// it, and a run acts on it. Touches nothing. Throws Refusal.
Ready Judge() {
  RefuseBorrowedRights();
  Ready ready = CheckTheFiles();
  CheckTheTerminal();
  return ready;
}

// What --check says where a run could start: one line on standard output.
std::string WhatARunWouldDo(const Ready& ready) {
  const std::string list = DescribeList();
  std::string first;
  if (ready.setting.put_back_from) {
    first += "first put back " + std::string(setting::kSettingFileName) + " from " +
             base::Printable(*ready.setting.put_back_from) + ", then ";
  }
  std::string how;
  const std::string context = "cannot use " + list;
  if (!ready.list.target.file) {
    how = "make " + list + ", which is absent";
  } else {
    if (ready.list.put_back_from) {
      how = "put back " + list + " from " + base::Printable(*ready.list.put_back_from) + " and ";
    }
    const auto in_place = files::WhyInPlace(ready.list.target, context);
    how += in_place ? "rewrite " + list + " in place, since " + *in_place
                    : "replace " + list + " by a rename";
  }
  return "score-reset: ready: run here by " + base::DescribeUser(geteuid()) + ", it would " +
         first + "take the password from " + setting::kSettingFileName + ", owned by " +
         base::DescribeUser(ready.password.owner) + ", and " + how + "\n";
}

// --check: 0 where a run could start, or the status a run would refuse with.
int Check() {
  std::string said;
  try {
    said = WhatARunWouldDo(Judge());
  } catch (const Refusal& refusal) {
    return reset::ExitStatus(Fail(refusal.outcome, refusal.message));
  } catch (const base::FileError& error) {
    return reset::ExitStatus(Fail(Outcome::kCannotStart, error.what()));
  }
  return base::WriteAnswer(kProgram, said);
}

// What score-reset-passwd left when a crash cut its rewrite short is mended
// first, as the judgement found it would be, where this user may: the
// setting put back from its second name where that is all that is left, its
// second name removed from beside it, and the new file that never took its
// place removed. The list's leftovers are mended by its rewrite.
void MendTheSetting(const Ready& ready) {
  if (!ready.setting.mends) return;
  try {
    files::MendInterruptedRewrites(setting::kSettingFileName, setting::kRewriteTag);
  } catch (const base::FileError&) {
    // The password was read already; what is left is mended next time.
  }
}

Outcome Run() {
  Ready ready;
  try {
    ready = Judge();
  } catch (const Refusal& refusal) {
    return Fail(refusal.outcome, refusal.message);
  }
  MendTheSetting(ready);
  try {
    return Converse(ready.password);
  } catch (const base::TerminalError& error) {
    // The terminal could not even be taken.
    return Fail(Outcome::kCannotStart, error.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  base::ForbidCoreDumps();
  base::EndQuietlyWhereNoExceptionCanBeMade(
      "score-reset: out of memory: Cannot allocate memory; score.seq is unchanged\n",
      reset::ExitStatus(Outcome::kOutOfMemory));
  Outcome outcome;
  try {
    if (const auto status = base::AnswerCommandLine(argc, argv, kProgram)) {
      return *status;
    }
    if (argc > 1) return Check();
    outcome = Run();
  } catch (const std::bad_alloc&) {
    // Out of memory where nothing else could say so: before the dialogue,
    // or while another ending was being said. The console, had there been
    // one, handed the terminal back as it went.
    outcome = OutOfMemory(Outcome::kListKept);
  }
  // Whatever the ending threw through, and whatever it bound on the way,
  // may have left bytes of the entry below this frame.
  base::ExitLeavingNoSecret(reset::ExitStatus(outcome));
}
