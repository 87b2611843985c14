#include "console/terminal_session.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "console/console_errors.h"
#include "console/screen_codes.h"
#include "console/write_all.h"

namespace console {

namespace {

// Where the cursor is left on a screen whose size is not known.
constexpr int kLastScreenRow = 25;

// Set by the handler, which runs only while a key is awaited.
volatile sig_atomic_t caught[NSIG];

// What the handler of a signal that ends the program at once needs to hand
// the terminal back: only async-signal-safe calls, on data prepared before.
struct HandBackOnSignal {
  int keyboard;
  bool leave_raw_mode;
  termios modes;
  int screen;
  char bytes[64];
  std::size_t length;
};
HandBackOnSignal hand_back_on_signal;

void NoteSignal(int signal_number) { caught[signal_number] = 1; }

void Handle(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Sends a blocked signal again with its default action, under which it ends
// or stops the program.
void Resend(int signal_number) {
  Handle(signal_number, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
}

void EndAtOnce(int signal_number) {
  const HandBackOnSignal& h = hand_back_on_signal;
  if (h.length > 0 && write(h.screen, h.bytes, h.length) < 0) {
    // The screen is gone; the modes are still worth restoring.
  }
  if (h.leave_raw_mode) tcsetattr(h.keyboard, TCSAFLUSH, &h.modes);
  Resend(signal_number);
  _exit(128 + signal_number);  // only if the signal somehow did not end us
}

bool TakeCaught(int signal_number) {
  const bool was = caught[signal_number] != 0;
  caught[signal_number] = 0;
  return was;
}

std::string HandBackBytes(std::optional<TerminalSize> size) {
  // The shell's prompt then starts on the last row, below all that was drawn.
  return MoveCursorCode({size ? size->rows : kLastScreenRow, 1}) + HandBackCode();
}

}  // namespace

std::optional<TerminalSize> ReportedSize(int fd) {
  winsize size = {};
  if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) < 0) return std::nullopt;
  if (size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

std::optional<TerminalSize> ScreenSize(int keyboard_fd, int screen_fd) {
  return isatty(screen_fd) ? ReportedSize(screen_fd) : ReportedSize(keyboard_fd);
}

TerminalSession::TerminalSession(int keyboard_fd, int screen_fd)
    : keyboard_(keyboard_fd),
      screen_(screen_fd),
      raw_modes_(isatty(keyboard_fd)) {
  if (raw_modes_ && tcgetattr(keyboard_, &found_modes_) < 0) {
    throw PosixError<TerminalError>("cannot read the terminal modes", errno);
  }
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal_number : kCaughtSignals) sigaddset(&blocked, signal_number);
  sigprocmask(SIG_BLOCK, &blocked, &found_mask_);
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    caught[kCaughtSignals[i]] = 0;
    sigaction(kCaughtSignals[i], nullptr, &found_actions_[i]);
    // A signal that the program was started ignoring stays ignored, as the
    // one who started it asked.
    if (found_actions_[i].sa_handler != SIG_IGN) Handle(kCaughtSignals[i], NoteSignal);
  }
  try {
    EnterRawMode();
  } catch (...) {
    for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
      sigaction(kCaughtSignals[i], &found_actions_[i], nullptr);
    }
    sigprocmask(SIG_SETMASK, &found_mask_, nullptr);
    throw;
  }
}

TerminalSession::~TerminalSession() {
  BlockSignals();
  HandBack();
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    // Once ignored, the ending signals stay so until the program has ended.
    if (ignoring_ && i < kEndingSignals) continue;
    sigaction(kCaughtSignals[i], &found_actions_[i], nullptr);
  }
  // A signal still blocked now takes its course on the restored terminal.
  sigprocmask(SIG_SETMASK, &found_mask_, nullptr);
}

TerminalSession::Wakeup TerminalSession::HandleCaughtSignals() {
  for (std::size_t i = 0; i < kEndingSignals; ++i) {
    if (!caught[kCaughtSignals[i]]) continue;
    HandBack();
    Resend(kCaughtSignals[i]);
    _exit(128 + kCaughtSignals[i]);  // only if the signal somehow did not end us
  }
  const bool resized = TakeCaught(SIGWINCH);
  // A SIGSTOP is never seen, but the SIGCONT that ends it is: whatever was
  // done to the terminal meanwhile, it is set and drawn again.
  bool continued = TakeCaught(SIGCONT);
  if (TakeCaught(SIGTSTP)) {
    HandBack();
    Resend(SIGTSTP);
    // Continued; the SIGCONT that did it says nothing more.
    Handle(SIGTSTP, NoteSignal);
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec now = {0, 0};
    while (sigtimedwait(&cont, nullptr, &now) == SIGCONT) {
    }
    continued = true;
  }
  if (continued) {
    EnterRawMode(/*again=*/true);
    return Wakeup::kContinued;
  }
  return resized ? Wakeup::kResized : Wakeup::kNothing;
}

void TerminalSession::DiscardTypedInput() {
  if (!raw_modes_) return;
  if (tcflush(keyboard_, TCIFLUSH) < 0) {
    throw PosixError<TerminalError>("cannot discard the typed input", errno);
  }
}

void TerminalSession::LetSignalsEndTheProgram() {
  if (ending_at_once_ || ignoring_) return;
  HandBackOnSignal& h = hand_back_on_signal;
  h.keyboard = keyboard_;
  h.leave_raw_mode = in_raw_mode_;
  h.modes = found_modes_;
  h.screen = screen_;
  const std::string bytes = drawn_ ? HandBackBytes(screen_size()) : "";
  h.length = std::min(bytes.size(), sizeof h.bytes);
  std::copy_n(bytes.begin(), h.length, h.bytes);

  CatchEndingSignals(EndAtOnce);
  ending_at_once_ = true;
  // One that came while blocked ends the program here.
  const sigset_t ending = EndingSignals();
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
}

void TerminalSession::BlockSignals() {
  if (!ending_at_once_) return;
  const sigset_t ending = EndingSignals();
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  CatchEndingSignals(NoteSignal);
  ending_at_once_ = false;
}

sigset_t TerminalSession::EndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (std::size_t i = 0; i < kEndingSignals; ++i) sigaddset(&ending, kCaughtSignals[i]);
  return ending;
}

void TerminalSession::CatchEndingSignals(void (*handler)(int)) {
  for (std::size_t i = 0; i < kEndingSignals; ++i) {
    // A signal that the program was started ignoring stays ignored.
    if (found_actions_[i].sa_handler != SIG_IGN) Handle(kCaughtSignals[i], handler);
  }
}

void TerminalSession::IgnoreSignalsThatEnd() {
  BlockSignals();
  // Setting SIG_IGN also throws away any that are pending.
  for (std::size_t i = 0; i < kEndingSignals; ++i) {
    Handle(kCaughtSignals[i], SIG_IGN);
    caught[kCaughtSignals[i]] = 0;
  }
  ignoring_ = true;
}

int TerminalSession::SetModes(const termios& modes, int when) {
  int result;
  do {
    result = tcsetattr(keyboard_, when, &modes);
  } while (result < 0 && errno == EINTR);
  return result;
}

void TerminalSession::EnterRawMode(bool again) {
  if (!raw_modes_ || (in_raw_mode_ && !again)) return;
  termios raw = found_modes_;
  // Keys arrive one by one and unechoed, and a read never waits: the waiting
  // is done in ppoll, where the blocked signals can reach the program. The
  // terminal's interrupt, quit and suspend keys keep working.
  raw.c_iflag &= ~(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Keys typed before the program first took the keyboard were meant for the
  // shell; keys typed after a continue are meant for the program.
  if (SetModes(raw, in_raw_mode_ ? TCSANOW : TCSAFLUSH) < 0) {
    throw PosixError<TerminalError>("cannot set the terminal modes", errno);
  }
  in_raw_mode_ = true;
}

void TerminalSession::HandBack() {
  if (drawn_) {
    // A terminal that is gone has nothing left to restore.
    WriteAll(screen_, HandBackBytes(screen_size()));
    drawn_ = false;
  }
  if (in_raw_mode_) {
    SetModes(found_modes_, TCSAFLUSH);
    in_raw_mode_ = false;
  }
}

}  // namespace console
