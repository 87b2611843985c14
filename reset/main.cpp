// score-reset: wipes the score list score.seq in the current directory after
// two confirmations, the space bar and the password.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "base/base.h"
#include "console/terminal_console.h"
#include "files/files.h"
#include "reset/accepted_entry.h"
#include "reset/judgement.h"
#include "reset/main_sequence.h"
#include "reset/outcome.h"
#include "reset/score_list.h"
#include "reset/screen_layout.h"
#include "setting/password_rule.h"
#include "setting/password_setting.h"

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
    // Every file error of the dialogue's is the list's own.
    return Fail(Outcome::kRewriteFailed,
                base::AddToFirstLine(error.what(), reset::WhatBecameOfIt(outcome)));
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

// --check: 0 where a run could start, or the status a run would refuse with.
int Check(const reset::GameDirectory& game) {
  std::string said;
  try {
    said = reset::WhatARunWouldDo(game, reset::Judge(game, reset::TerminalHere()));
  } catch (const reset::Refusal& refusal) {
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
void MendTheSetting(const reset::GameDirectory& game, const reset::Ready& ready) {
  if (!ready.setting.mends) return;
  try {
    files::MendInterruptedRewrites(game.setting_name, setting::kRewriteTag);
  } catch (const base::FileError&) {
    // The password was read already; what is left is mended next time.
  }
}

Outcome Run(const reset::GameDirectory& game) {
  reset::Ready ready;
  try {
    ready = reset::Judge(game, reset::TerminalHere());
  } catch (const reset::Refusal& refusal) {
    return Fail(refusal.outcome, refusal.message);
  }
  MendTheSetting(game, ready);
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
    const reset::GameDirectory game = reset::FindGameDirectory();
    if (argc > 1) return Check(game);
    outcome = Run(game);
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
