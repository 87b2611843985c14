// score-reset: wipes the score list score.seq in the current directory after
// two confirmations, the space bar and the password.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "console/console_errors.h"
#include "console/terminal_console.h"
#include "console/terminal_session.h"
#include "reset/exit_status.h"
#include "reset/main_sequence.h"
#include "reset/password_setting.h"

namespace {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

constexpr char kUsage[] =
    "Usage: score-reset [--help | --version]\n"
    "Wipes the score list score.seq in the current directory, after the space\n"
    "bar and the reset password. The password's hash is read from\n"
    "score-reset.conf in the same directory; score-reset-passwd sets it.\n"
    "\n"
    "Exit status: 0 the list was replaced; 1 the entry was refused or the\n"
    "keyboard ended; 2 the program could not start; 3 the rewrite failed.\n";

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "score-reset: %s\n", message.c_str());
  return status;
}

int Run() {
  reset::PasswordSetting setting;
  try {
    setting = reset::LoadPasswordSetting(reset::kSettingFileName);
  } catch (const reset::SettingError& error) {
    return Fail(reset::kCannotStart, error.what());
  }

  if (const auto size = console::ReportedSize(STDOUT_FILENO);
      size && (size->rows < kScreenRows || size->columns < kScreenColumns)) {
    return Fail(reset::kCannotStart,
                "the terminal is too small: " + std::to_string(size->columns) +
                    " columns by " + std::to_string(size->rows) +
                    " rows, and 80 by 25 are needed");
  }

  std::optional<console::TerminalConsole> terminal;
  try {
    terminal.emplace(STDIN_FILENO, STDOUT_FILENO);
  } catch (const console::TerminalError& error) {
    return Fail(reset::kCannotStart, error.what());
  }

  // Each way out leaves this block first, so the terminal is handed back
  // before any message is written.
  try {
    try {
      reset::MainSequence(*terminal, setting);
    } catch (...) {
      terminal.reset();
      throw;
    }
  } catch (const console::ProgramEnd& end) {
    return end.status;
  } catch (const console::KeyboardEnded&) {
    return Fail(reset::kListKept,
                "the keyboard was closed before the password was entered; "
                "score.seq is unchanged");
  } catch (const console::TerminalError& error) {
    return Fail(reset::kListKept,
                std::string(error.what()) + "; score.seq is unchanged");
  } catch (const console::FileError& error) {
    return Fail(reset::kRewriteFailed, error.what());
  }
  return reset::kListKept;  // not reached: the sequence ends the program
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : reset::kCannotStart;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("score-reset %s\n", SCORE_RESET_VERSION);
    return std::fflush(stdout) == 0 ? 0 : reset::kCannotStart;
  }
  if (argc > 1) {
    std::fprintf(stderr,
                 "score-reset: unexpected argument '%s'\n"
                 "Try 'score-reset --help'.\n",
                 argv[1]);
    return reset::kCannotStart;
  }
  return Run();
}
