// score-reset-passwd: sets the reset password of score-reset, kept as a hash
// in score-reset.conf in the current directory.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/base.h"
#include "console/terminal/terminal.h"
#include "passwd/new_password.h"
#include "passwd/outcome.h"
#include "setting/file_names.h"
#include "setting/password_rule.h"
#include "setting/password_setting.h"
#include "setting/setting_replacement.h"

namespace {

using namespace password_setter;

std::string Usage() {
  return "Usage: score-reset-passwd [-h | --help | --version]\n" +
         base::Wrapped(std::string("Sets the reset password of score-reset, run in the "
                                   "directory that holds ") +
                       setting::kScoreListFileName +
                       ". The word is asked for twice, unseen, on the terminal, or read as "
                       "two lines from standard input when that is not a terminal. It is "
                       "made of " +
                       std::to_string(setting::kShortestPassword) + " to " +
                       std::to_string(setting::kLongestPassword) +
                       " letters a to z, and kept in " + setting::kSettingFileName +
                       " as a hash. At the terminal a refused word is asked for again, "
                       "three tries in all; Ctrl-C or Ctrl-D at a prompt backs out with "
                       "nothing written.") +
         "\n" + base::Wrapped(base::kMessageForm) + "\n" + base::ExitStatusText(kExitStatuses);
}

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "score-reset-passwd: %s\n", message.c_str());
  return status;
}

// Where the word is typed: the terminal, unseen, or standard input.
class WordSource {
 public:
  // `terminal`: the controlling terminal, or none when standard input is not
  // a terminal.
  explicit WordSource(base::UniqueFd terminal)
      : terminal_(std::move(terminal)),
        keyboard_fd_(terminal_.valid() ? terminal_.get() : STDIN_FILENO),
        session_(keyboard_fd_, terminal_.valid() ? terminal_.get() : STDERR_FILENO),
        keyboard_(keyboard_fd_, session_.keyboard_is_terminal()),
        reader_(session_, keyboard_,
                {.leading_space_ignored = false,
                 .end_of_text_ends_input = true,
                 .unended_last_line_taken = true}) {}

  // Whether the words are typed at the terminal, where a slip may be mended.
  bool at_terminal() const { return terminal_.valid(); }

  // Throws KeyboardEnded when the input ends first, the terminal left on a
  // line of its own. From a pipe, a line may end in CR LF, and the last line
  // need not end at all.
  base::SecretText ReadWord(const char* prompt) {
    try {
      return ReadLine(prompt);
    } catch (const base::KeyboardEnded&) {
      // What is said next must not follow the prompt on its line.
      Say("\r\n");
      throw;
    }
  }

  // Writes `text` to the terminal; nothing from a pipe.
  void Say(const std::string& text) {
    if (terminal_.valid() && !base::WriteAll(terminal_.get(), text)) {
      throw base::PosixError<base::TerminalError>("cannot write to the terminal", errno);
    }
  }

 private:
  // Nothing of the word is shown; after a stop, the prompt is said again.
  class Prompt : public console::EntryReader::View {
   public:
    Prompt(WordSource& source, const char* text) : source_(source), text_(text) {}
    void Redraw(bool continued) override {
      if (continued) source_.Say(text_);
    }

   private:
    WordSource& source_;
    const char* text_;
  };

  base::SecretText ReadLine(const char* prompt) {
    Say(prompt);
    // One more than the longest, so that a longer word is seen as such.
    console::EntryEditor editor(setting::kLongestPassword + 1);
    Prompt view(*this, prompt);
    reader_.Read(editor, view);
    Say("\r\n");
    return base::SecretText(editor.TakeEntry());
  }

  base::UniqueFd terminal_;
  int keyboard_fd_;
  console::TerminalSession session_;
  console::Keyboard keyboard_;
  console::EntryReader reader_;
};

// The terminal to ask at, standard input being one: the controlling
// terminal, or, for a process that has none (as under su -c, which starts
// a session of its own), the terminal that standard input is, where it was
// opened for writing too, as a login's is. Throws TerminalError, saying how
// the word can be given otherwise.
base::UniqueFd OpenTerminal() {
  base::UniqueFd terminal(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (terminal.valid()) return terminal;
  const int error = errno;
  const int input_flags = fcntl(STDIN_FILENO, F_GETFL);
  if (error == ENXIO && input_flags >= 0 && (input_flags & O_ACCMODE) == O_RDWR) {
    terminal.Reset(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!terminal.valid()) {
      throw base::PosixError<base::TerminalError>("cannot take the terminal", errno);
    }
    return terminal;
  }
  throw base::TerminalError(
      base::PosixError<base::TerminalError>("cannot open the terminal", error).what() +
      std::string("; run it from a login shell, or give the word as two lines on "
                  "standard input from a pipe"));
}

// A word that cannot be the password, or two entries that differ: what the
// last try came to.
class WordRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// At the terminal a slip may be mended, as passwd allows; from a pipe, every
// line is meant, and one try is all.
constexpr int kTriesAtTheTerminal = 3;

// The word, said again to confirm it; upper-case letters stand for
// their lower-case ones. Throws WordRefused when no try gave one,
// KeyboardEnded when the input ends first, TerminalError when the terminal
// fails.
base::SecretText ReadNewWord() {
  WordSource source(isatty(STDIN_FILENO) ? OpenTerminal() : base::UniqueFd());
  source.Say(setting::PasswordRuleText());
  const int tries = source.at_terminal() ? kTriesAtTheTerminal : 1;
  std::string fault;
  for (int tried = 1; tried <= tries; ++tried) {
    if (tried > 1) source.Say(fault + "; try again.\r\n");
    base::SecretText word = source.ReadWord("New reset password: ");
    if (const auto word_fault = setting::PasswordFault(word.text())) {
      fault = *word_fault;
      continue;
    }
    const base::SecretText again = source.ReadWord("Retype the password: ");
    if (setting::LowerCased(word.text()).text() != setting::LowerCased(again.text()).text()) {
      fault = "the two entries differ";
      continue;
    }
    return word;
  }
  throw WordRefused(fault);
}

// Said without taking any memory, since there is none: stderr is unbuffered.
int OutOfMemory() {
  std::fputs("score-reset-passwd: out of memory: Cannot allocate memory; nothing was "
             "written\n",
             stderr);
  return kOutOfMemory;
}

int Run() {
  if (base::RunsWithBorrowedRights()) {
    return Fail(kCannotWrite,
                "refusing to run set-user-ID or set-group-ID: the setting is "
                "taken from the current directory, which the caller chooses");
  }
  // What will fail whatever word is given is said before the word is asked
  // for.
  setting::OldSetting old;
  try {
    old = setting::FindOldSetting();
    setting::CheckSurelyWritable(old);
  } catch (const setting::SettingError& error) {
    return Fail(kCannotWrite, error.what());
  }
  if (!old.note.empty()) {
    std::fprintf(stderr, "score-reset-passwd: note: %s\n", old.note.c_str());
  }
  // score-reset looks for its setting beside the list: without one here,
  // this is likely the wrong directory.
  if (struct stat list; lstat(setting::kScoreListFileName, &list) < 0 && errno == ENOENT) {
    std::fprintf(stderr,
                 "score-reset-passwd: note: no %s here: set the password where the list is\n",
                 setting::kScoreListFileName);
  }

  if (!password_setter::RoomToHashANewWord()) return OutOfMemory();

  base::SecretText word;
  try {
    word = ReadNewWord();
  } catch (const base::KeyboardEnded&) {
    return Fail(kRefused,
                "the input ended before both entries; "
                "nothing was written");
  } catch (const base::TerminalError& error) {
    return Fail(kRefused, error.what());
  } catch (const WordRefused& refusal) {
    return Fail(kRefused, std::string(refusal.what()) + "; nothing was written");
  }
  // The rewrite is not cut short: an ending signal waits until it is done
  // and said, and once the setting is replaced it is ignored.
  std::optional<console::HeldEndingSignals> held;
  std::vector<setting::LeftOutLine> left_out;
  try {
    setting::NewSettingFile file = setting::MakeSettingFile(
        old.text, password_setter::HashWord(setting::LowerCased(word.text()).text()));
    held.emplace();
    setting::ReplaceSetting(old, file.text);
    held->IgnoreFromNowOn();
    left_out = std::move(file.left_out);
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  } catch (const std::exception& error) {
    return Fail(kCannotWrite, error.what());
  }
  // From here on the password is set, and nothing takes memory.
  for (const setting::LeftOutLine& line : left_out) {
    std::fprintf(stderr,
                 "score-reset-passwd: note: line %d of the old %s was left out: %s\n",
                 line.number, setting::kSettingFileName, line.why.c_str());
  }
  std::printf("score-reset-passwd: %s now holds the reset password.\n%s\n",
              setting::kSettingFileName, setting::kAcceptedForms);
  // The status says what became of the setting, which is set; stderr says
  // what could not be written.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return Fail(kWritten, std::string("the password was set, but this "
                                      "could not be said: ") +
                              std::strerror(errno));
  }
  return kWritten;
}

}  // namespace

int main(int argc, char** argv) {
  base::ForbidCoreDumps();
  base::EndQuietlyWhereNoExceptionCanBeMade(
      "score-reset-passwd: out of memory: Cannot allocate memory; nothing was written\n",
      kOutOfMemory);
  int status;
  try {
    if (const auto answered = base::AnswerCommandLine(
            argc, argv,
            {"score-reset-passwd", SCORE_RESET_VERSION, Usage, nullptr, kCannotWrite})) {
      return *answered;
    }
    status = Run();
  } catch (const std::bad_alloc&) {
    // The terminal was handed back on the way out. The setting is replaced
    // only at the rename, after which nothing takes memory.
    status = OutOfMemory();
  }
  // Bytes of the typed words may lie below this frame (base/secret_text.h).
  base::ExitLeavingNoSecret(status);
}
