// score-reset-passwd: sets the reset password of score-reset, kept as a hash
// in score-reset.conf in the current directory.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "console/console_errors.h"
#include "console/entry_editor.h"
#include "console/keyboard.h"
#include "console/replacement_file.h"
#include "console/terminal_session.h"
#include "console/wipe.h"
#include "console/write_all.h"
#include "passwd/new_password.h"
#include "reset/password_setting.h"

namespace {

enum ExitStatus { kWritten = 0, kRefused = 1, kCannotWrite = 2 };

constexpr char kUsage[] =
    "Usage: score-reset-passwd [--help | --version]\n"
    "Sets the reset password of score-reset, run in the directory that holds\n"
    "score.seq. The word is asked for twice, unseen, on the terminal, or read\n"
    "as two lines from standard input when that is not a terminal. It is made\n"
    "of at least five letters a to z, and kept in score-reset.conf as a hash.\n"
    "\n"
    "Exit status: 0 the password was set; 1 it was refused; 2 usage error or\n"
    "the file could not be written.\n";

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "score-reset-passwd: %s\n", message.c_str());
  return status;
}

// Where the word is typed: the terminal, unseen, or standard input.
class WordSource {
 public:
  explicit WordSource(int terminal)
      : terminal_(terminal),
        keyboard_fd_(terminal >= 0 ? terminal : STDIN_FILENO),
        session_(keyboard_fd_, terminal >= 0 ? terminal : STDERR_FILENO),
        keyboard_(keyboard_fd_, session_.raw_modes()) {}

  // Throws KeyboardEnded when the input ends first.
  std::string ReadWord(const char* prompt) {
    Say(prompt);
    console::EntryEditor editor(passwd::kLongestWord + 1);
    for (;;) {
      auto key = keyboard_.NextKey(session_.wait_mask());
      if (!key) {
        if (session_.HandleCaughtSignal()) Say(prompt);
        continue;
      }
      const auto effect = editor.Apply(*key);
      console::Wipe(*key);
      if (effect == console::EntryEditor::Effect::kFinished) break;
    }
    Say("\r\n");
    return editor.TakeEntry();
  }

 private:
  void Say(const char* text) {
    if (terminal_ >= 0 && !console::WriteAll(terminal_, text)) {
      throw console::TerminalError(std::string("cannot write to the terminal: ") +
                                   std::strerror(errno));
    }
  }

  int terminal_;
  int keyboard_fd_;
  console::TerminalSession session_;
  console::Keyboard keyboard_;
};

std::string OldSettingText() {
  struct stat status;
  if (lstat(reset::kSettingFileName, &status) < 0 && errno == ENOENT) return "";
  return reset::ReadSettingFile(reset::kSettingFileName);
}

int Run() {
  std::string old_text;
  try {
    old_text = OldSettingText();
  } catch (const reset::SettingError& error) {
    return Fail(kCannotWrite, error.what());
  }

  std::string word;
  std::string again;
  {
    int terminal = -1;
    if (isatty(STDIN_FILENO)) {
      terminal = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
      if (terminal < 0) {
        return Fail(kRefused, std::string("cannot open the terminal: ") +
                                  std::strerror(errno));
      }
    }
    try {
      WordSource source(terminal);
      word = source.ReadWord("New reset password: ");
      again = source.ReadWord("Retype the password: ");
    } catch (const console::KeyboardEnded&) {
      if (terminal >= 0) close(terminal);
      console::Wipe(word);
      return Fail(kRefused,
                  "the input ended before the password was given twice; "
                  "nothing was written");
    } catch (const console::TerminalError& error) {
      if (terminal >= 0) close(terminal);
      console::Wipe(word);
      return Fail(kRefused, error.what());
    }
    if (terminal >= 0) close(terminal);
  }

  // Upper-case letters stand for their lower-case ones.
  std::string lower = passwd::LowerCase(word);
  std::string lower_again = passwd::LowerCase(again);
  const bool same = lower == lower_again;
  console::Wipe(again);
  console::Wipe(lower_again);
  std::optional<std::string> fault =
      same ? passwd::WordFault(word) : "the two entries differ";
  console::Wipe(word);
  if (fault) {
    console::Wipe(lower);
    return Fail(kRefused, *fault + "; nothing was written");
  }

  std::string hash;
  try {
    hash = passwd::HashWord(lower);
  } catch (const std::exception& error) {
    console::Wipe(lower);
    return Fail(kCannotWrite, error.what());
  }
  console::Wipe(lower);

  try {
    console::ReplacementFile file(reset::kSettingFileName,
                                  console::FileMode::Exactly(0600));
    file.Write(passwd::SettingFileText(old_text, hash));
    file.Commit();
  } catch (const std::exception& error) {
    return Fail(kCannotWrite, std::string("cannot write ") +
                                  reset::kSettingFileName + ": " + error.what());
  }
  std::printf(
      "score-reset-passwd: %s now holds the reset password; score-reset "
      "accepts it in lower case, in upper case, or with a capital first "
      "letter\n",
      reset::kSettingFileName);
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? kWritten : kCannotWrite;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("score-reset-passwd %s\n", SCORE_RESET_VERSION);
    return std::fflush(stdout) == 0 ? kWritten : kCannotWrite;
  }
  if (argc > 1) {
    std::fprintf(stderr,
                 "score-reset-passwd: unexpected argument '%s'\n"
                 "Try 'score-reset-passwd --help'.\n",
                 argv[1]);
    return kCannotWrite;
  }
  return Run();
}
