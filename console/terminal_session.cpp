#include "console/terminal_session.h"

#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "console/console_errors.h"
#include "console/screen_codes.h"
#include "console/write_all.h"

namespace console {

namespace {

constexpr int kLastScreenRow = 25;

// Set by the handler, which runs only while a key is awaited.
volatile sig_atomic_t caught[NSIG];

void NoteSignal(int signal_number) { caught[signal_number] = 1; }

void Catch(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Sends a held-back signal again with its default action, under which it
// ends or stops the program.
void Resend(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
}

}  // namespace

std::optional<TerminalSize> ReportedSize(int fd) {
  winsize size = {};
  if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) < 0) return std::nullopt;
  if (size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

TerminalSession::TerminalSession(int keyboard_fd, int screen_fd)
    : keyboard_(keyboard_fd),
      screen_(screen_fd),
      raw_modes_(isatty(keyboard_fd)) {
  if (raw_modes_ && tcgetattr(keyboard_, &found_modes_) < 0) {
    throw TerminalError(std::string("cannot read the terminal modes: ") +
                        strerror(errno));
  }
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kHeldSignals) sigaddset(&held, signal_number);
  sigprocmask(SIG_BLOCK, &held, &found_mask_);
  for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
    caught[kHeldSignals[i]] = 0;
    sigaction(kHeldSignals[i], nullptr, &found_actions_[i]);
    // A signal that the program was started ignoring stays ignored, as the
    // one who started it asked.
    if (found_actions_[i].sa_handler != SIG_IGN) Catch(kHeldSignals[i]);
  }
  try {
    Take();
  } catch (...) {
    for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
      sigaction(kHeldSignals[i], &found_actions_[i], nullptr);
    }
    sigprocmask(SIG_SETMASK, &found_mask_, nullptr);
    throw;
  }
}

TerminalSession::~TerminalSession() {
  HandBack();
  for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
    sigaction(kHeldSignals[i], &found_actions_[i], nullptr);
  }
  // A signal still held back now takes its course on the restored terminal.
  sigprocmask(SIG_SETMASK, &found_mask_, nullptr);
}

bool TerminalSession::HandleCaughtSignal() {
  for (int signal_number : kHeldSignals) {
    if (!caught[signal_number] || signal_number == SIGTSTP) continue;
    HandBack();
    Resend(signal_number);
    _exit(128 + signal_number);  // only if the signal somehow did not end us
  }
  if (!caught[SIGTSTP]) return false;
  caught[SIGTSTP] = 0;
  HandBack();
  Resend(SIGTSTP);
  // Continued.
  Catch(SIGTSTP);
  Take();
  return true;
}

int TerminalSession::SetModes(const termios& modes) {
  int result;
  do {
    result = tcsetattr(keyboard_, TCSAFLUSH, &modes);
  } while (result < 0 && errno == EINTR);
  return result;
}

void TerminalSession::Take() {
  if (!raw_modes_ || taken_) return;
  termios raw = found_modes_;
  // Keys arrive one by one and unechoed, and a read never waits: the waiting
  // is done in ppoll, where the held-back signals can reach the program. The
  // terminal's interrupt, quit and suspend keys keep working.
  raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (SetModes(raw) < 0) {
    throw TerminalError(std::string("cannot set the terminal modes: ") +
                        strerror(errno));
  }
  taken_ = true;
}

void TerminalSession::HandBack() {
  if (drawn_) {
    // A terminal that is gone has nothing left to restore.
    WriteAll(screen_, MoveCursorCode({kLastScreenRow, 1}) + HandBackCode());
    drawn_ = false;
  }
  if (taken_) {
    SetModes(found_modes_);
    taken_ = false;
  }
}

}  // namespace console
