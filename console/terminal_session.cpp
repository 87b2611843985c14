#include "console/terminal_session.h"

#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "console/console_errors.h"
#include "console/screen_codes.h"

namespace console {

namespace {

constexpr std::array kHeldSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
                                     SIGTSTP};
constexpr int kLastScreenRow = 25;

// One terminal per process, reached from the signal handler.
volatile sig_atomic_t caught[NSIG];
int keyboard = -1;
int screen = -1;
bool use_raw_modes = false;
bool taken = false;
bool drawn = false;
termios found_modes;
std::array<struct sigaction, kHeldSignals.size()> found_actions;
std::array<bool, kHeldSignals.size()> handled;
sigset_t found_mask;

void NoteSignal(int signal_number) { caught[signal_number] = 1; }

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; nothing is left to restore
    done += static_cast<std::size_t>(n);
  }
}

int SetModes(const termios& modes) {
  int result;
  do {
    result = tcsetattr(keyboard, TCSAFLUSH, &modes);
  } while (result < 0 && errno == EINTR);
  return result;
}

void Install(std::size_t i) {
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  sigaction(kHeldSignals[i], &action, nullptr);
}

void SetDefault(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Sends a held-back signal again with its default action, under which it
// ends or stops the program.
void Resend(int signal_number) {
  SetDefault(signal_number);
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

TerminalSession::TerminalSession(int keyboard_fd, int screen_fd) {
  keyboard = keyboard_fd;
  screen = screen_fd;
  drawn = false;
  use_raw_modes = isatty(keyboard) && isatty(screen);
  if (use_raw_modes && tcgetattr(keyboard, &found_modes) < 0) {
    throw TerminalError(std::string("cannot read the terminal modes: ") +
                        strerror(errno));
  }

  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kHeldSignals) sigaddset(&held, signal_number);
  sigprocmask(SIG_BLOCK, &held, &found_mask);
  wait_mask_ = found_mask;
  for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
    caught[kHeldSignals[i]] = 0;
    sigaction(kHeldSignals[i], nullptr, &found_actions[i]);
    // A signal that the program was started ignoring stays ignored, as the
    // one who started it asked.
    handled[i] = found_actions[i].sa_handler != SIG_IGN;
    if (handled[i]) Install(i);
  }
  Take();
}

TerminalSession::~TerminalSession() {
  HandBack();
  for (std::size_t i = 0; i < kHeldSignals.size(); ++i) {
    sigaction(kHeldSignals[i], &found_actions[i], nullptr);
  }
  // A signal still held back now takes its course on the restored terminal.
  sigprocmask(SIG_SETMASK, &found_mask, nullptr);
}

void TerminalSession::NoteScreenDrawn() { drawn = true; }

bool TerminalSession::raw_modes() const { return use_raw_modes; }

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
  Install(static_cast<std::size_t>(kHeldSignals.size() - 1));
  Take();
  return true;
}

void TerminalSession::Take() {
  if (!use_raw_modes || taken) return;
  termios raw = found_modes;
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
  taken = true;
}

void TerminalSession::HandBack() {
  if (drawn) {
    WriteAll(screen, MoveCursorCode({kLastScreenRow, 1}) + HandBackCode());
    drawn = false;
  }
  if (taken) {
    SetModes(found_modes);
    taken = false;
  }
}

}  // namespace console
