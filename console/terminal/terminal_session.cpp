#include "console/terminal/terminal_session.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/retry.h"
#include "base/signal_action.h"
#include "base/write_all.h"
#include "console/terminal/screen_codes.h"

namespace console {

namespace {

// What a signal is to the program.
enum class Role {
  kEnds,       // its default action ends a program
  kFault,      // the program itself went wrong
  kStops,      // the suspend key
  kContinues,  // after a stop, from whatever sent it
  kResizes,    // the terminal's window changed size
};

struct SignalRole {
  int signal_number;
  Role role;
};

// Every signal the session takes over. The real-time signals, whose numbers
// are known only when the program runs, end a program too (EndsAProgram).
// SIGTTIN and SIGTTOU keep their default: a program in the background stops
// when it touches the terminal, as any other does.
constexpr SignalRole kSignals[] = {
    {SIGHUP, Role::kEnds},      {SIGINT, Role::kEnds},
    {SIGQUIT, Role::kEnds},     {SIGPIPE, Role::kEnds},
    {SIGALRM, Role::kEnds},     {SIGTERM, Role::kEnds},
    {SIGUSR1, Role::kEnds},     {SIGUSR2, Role::kEnds},
    {SIGVTALRM, Role::kEnds},   {SIGPROF, Role::kEnds},
    {SIGIO, Role::kEnds},       {SIGPWR, Role::kEnds},
    {SIGXCPU, Role::kEnds},     {SIGXFSZ, Role::kEnds},
    {SIGSYS, Role::kEnds},      {SIGSTKFLT, Role::kEnds},
    {SIGSEGV, Role::kFault},    {SIGBUS, Role::kFault},
    {SIGFPE, Role::kFault},     {SIGILL, Role::kFault},
    {SIGABRT, Role::kFault},    {SIGTRAP, Role::kFault},
    {SIGTSTP, Role::kStops},    {SIGCONT, Role::kContinues},
    {SIGWINCH, Role::kResizes},
};

std::optional<Role> RoleOf(int signal_number) {
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) return Role::kEnds;
  for (const SignalRole& entry : kSignals) {
    if (entry.signal_number == signal_number) return entry.role;
  }
  return std::nullopt;
}

// What the ending signals do in each phase (terminal_session.h).
enum class Ending { kWhileWaiting, kAtOnce, kHeld, kIgnored };

constexpr Ending EndingIn(TerminalSession::Phase phase) {
  switch (phase) {
    case TerminalSession::Phase::kDialogue: return Ending::kWhileWaiting;
    case TerminalSession::Phase::kChecking: return Ending::kAtOnce;
    case TerminalSession::Phase::kRewriting: return Ending::kHeld;
    case TerminalSession::Phase::kRewritten: return Ending::kIgnored;
  }
  return Ending::kHeld;
}

// Where the cursor is left on a screen whose size is not known.
constexpr int kLastScreenRow = 25;

// Set by the handler of the signals that are acted on between keys, and by
// the fault handler for a fault signal that another process sent.
volatile sig_atomic_t caught[NSIG];
// What the ending signals do in the phase the run is in, for the fault
// handler: a fault signal that another process sent is one of them.
volatile sig_atomic_t ending_now = static_cast<sig_atomic_t>(Ending::kWhileWaiting);

// What the handlers that end the program at once need to hand the terminal
// back: only async-signal-safe calls, on data prepared before.
struct HandBackOnSignal {
  int keyboard;
  bool leave_raw_mode;
  termios modes;
  int screen;
  HandBackCode code;
};
HandBackOnSignal hand_back_on_signal;

void NoteSignal(int signal_number) { caught[signal_number] = 1; }

// Sends a blocked signal again with its default action, under which it ends
// or stops the program. Where the default cannot be had back, the program
// ends as the signal would have ended it.
void Resend(int signal_number) {
  if (base::SetSignalAction(signal_number, base::SignalAction(SIG_DFL)) != 0) {
    _exit(128 + signal_number);
  }
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  raise(signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
}

// The handler of a signal that ends the program at once, and of a fault: the
// terminal is handed back, then the signal takes its default action.
void HandBackAndEnd(int signal_number) {
  const HandBackOnSignal& h = hand_back_on_signal;
  if (h.code.length > 0 && write(h.screen, h.code.bytes, h.code.length) < 0) {
    // The screen is gone; the modes are still worth restoring.
  }
  if (h.leave_raw_mode) tcsetattr(h.keyboard, TCSAFLUSH, &h.modes);
  Resend(signal_number);
  _exit(128 + signal_number);  // only if the signal somehow did not end us
}

// The handler of the fault signals. A real fault cannot wait; the same
// signal sent by another process (kill, sigqueue, tgkill: a code of 0 or
// less) says nothing about the program and is an ending signal like any
// other, held through the rewrite and ignored after it.
void OnFault(int signal_number, siginfo_t* info, void*) {
  const auto rule = static_cast<Ending>(ending_now);
  if (info->si_code > 0 || rule == Ending::kAtOnce || rule == Ending::kWhileWaiting) {
    HandBackAndEnd(signal_number);
  }
  if (rule == Ending::kHeld) caught[signal_number] = 1;
}

bool TakeCaught(int signal_number) {
  const bool was = caught[signal_number] != 0;
  caught[signal_number] = 0;
  return was;
}

// The shell's prompt then starts on the last row, below all that was drawn.
HandBackCode HandBackCodeFor(std::optional<base::TerminalSize> size) noexcept {
  return HandBackCodeAt(size ? size->rows : kLastScreenRow);
}

// Every signal that the session takes over, with the given roles.
template <class Act>
void ForEachSignal(std::initializer_list<Role> roles, Act act) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    const auto role = RoleOf(signal_number);
    if (role && std::find(roles.begin(), roles.end(), *role) != roles.end()) {
      act(signal_number);
    }
  }
}

// Every signal in `set`.
template <class Act>
void ForEachIn(const sigset_t& set, Act act) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&set, signal_number)) act(signal_number);
  }
}

// The size that a terminal reports, or nothing for a file, a pipe or a
// terminal that reports no size.
std::optional<base::TerminalSize> ReportedSize(int fd) {
  winsize size = {};
  if (!isatty(fd) || ioctl(fd, TIOCGWINSZ, &size) < 0) return std::nullopt;
  if (size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return base::TerminalSize{size.ws_row, size.ws_col};
}

constexpr std::initializer_list<Role> kAllRoles = {
    Role::kEnds, Role::kFault, Role::kStops, Role::kContinues, Role::kResizes};

}  // namespace

std::vector<int> EndingSignals() {
  std::vector<int> signals;
  ForEachSignal({Role::kEnds}, [&](int signal_number) { signals.push_back(signal_number); });
  return signals;
}

std::vector<int> FaultSignals() {
  std::vector<int> signals;
  ForEachSignal({Role::kFault}, [&](int signal_number) { signals.push_back(signal_number); });
  return signals;
}

std::optional<base::TerminalSize> ScreenSize(int keyboard_fd, int screen_fd) {
  return isatty(screen_fd) ? ReportedSize(screen_fd) : ReportedSize(keyboard_fd);
}

TerminalSession::TerminalSession(int keyboard_fd, int screen_fd)
    : keyboard_(keyboard_fd),
      screen_(screen_fd),
      keyboard_is_terminal_(isatty(keyboard_fd)) {
  if (keyboard_is_terminal_ && tcgetattr(keyboard_, &saved_modes_) < 0) {
    throw base::PosixError<base::TerminalError>("cannot read the terminal modes", errno);
  }
  ending_now = static_cast<sig_atomic_t>(EndingIn(phase_));
  PrepareHandBack();
  // Everything but the faults waits for a key, or for the phase that lets it
  // through; the faults cannot wait, and are held only while the handlers go
  // in, each in one call that also gives the action it replaces.
  sigset_t held;
  sigfillset(&held);
  sigemptyset(&ending_);
  sigprocmask(SIG_BLOCK, &held, &saved_mask_);
  std::vector<int> taken;
  try {
    ForEachSignal(kAllRoles, [&](int signal_number) {
      caught[signal_number] = 0;
      struct sigaction& found = saved_actions_[signal_number];
      base::TakeSignalAction<base::TerminalError>(
          signal_number,
          RoleOf(signal_number) == Role::kFault ? base::SignalAction(OnFault)
                                                : base::SignalAction(NoteSignal),
          &found);
      taken.push_back(signal_number);
      // A signal that the program was started ignoring stays ignored, as the
      // one who started it asked: one that came meanwhile is thrown away.
      if (found.sa_handler == SIG_IGN) {
        base::TakeSignalAction<base::TerminalError>(signal_number, found);
        return;
      }
      if (RoleOf(signal_number) == Role::kEnds) sigaddset(&ending_, signal_number);
    });
    sigset_t blocked = saved_mask_;
    ForEachSignal({Role::kEnds, Role::kStops, Role::kContinues, Role::kResizes},
                  [&](int signal_number) { sigaddset(&blocked, signal_number); });
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    EnterRawMode();
  } catch (...) {
    for (const int signal_number : taken) GiveBack(signal_number);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    throw;
  }
}

void TerminalSession::GiveBack(int signal_number) noexcept {
  // The kernel gave this action for this very signal, and refuses one only
  // for a signal that cannot be caught, which the session never takes: its
  // answer here says nothing to act on.
  static_cast<void>(base::SetSignalAction(signal_number, saved_actions_[signal_number]));
}

TerminalSession::~TerminalSession() {
  sigprocmask(SIG_BLOCK, &ending_, nullptr);
  HandBack();
  ForEachSignal(kAllRoles, [&](int signal_number) {
    // Once ignored, the ending signals stay so until the program has ended.
    if (phase_ == Phase::kRewritten && sigismember(&ending_, signal_number)) return;
    GiveBack(signal_number);
  });
  // A signal still blocked now takes its course on the restored terminal,
  // and so does a fault signal that another process sent meanwhile.
  sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  ForEachSignal({Role::kFault}, [](int signal_number) {
    if (TakeCaught(signal_number)) raise(signal_number);
  });
}

void TerminalSession::Enter(Phase phase) {
  if (phase == phase_) return;
  const Ending before = EndingIn(phase_);
  phase_ = phase;
  ending_now = static_cast<sig_atomic_t>(EndingIn(phase));
  // Leaving the phase that lets them end the program at once.
  if (before == Ending::kAtOnce) sigprocmask(SIG_BLOCK, &ending_, nullptr);
  switch (EndingIn(phase)) {
    case Ending::kWhileWaiting:
    case Ending::kHeld:
      ForEachIn(ending_, [](int signal_number) {
        base::TakeSignalAction<base::TerminalError>(signal_number, base::SignalAction(NoteSignal));
      });
      break;
    case Ending::kAtOnce: {
      PrepareHandBack();
      // One that was noted, or is waiting, ends the program here; one that
      // the caller kept blocked stays so.
      sigset_t let_in;
      sigemptyset(&let_in);
      ForEachIn(ending_, [&](int signal_number) {
        base::TakeSignalAction<base::TerminalError>(signal_number,
                                                    base::SignalAction(HandBackAndEnd));
        if (TakeCaught(signal_number)) raise(signal_number);
        if (!sigismember(&saved_mask_, signal_number)) sigaddset(&let_in, signal_number);
      });
      sigprocmask(SIG_UNBLOCK, &let_in, nullptr);
      break;
    }
    case Ending::kIgnored:
      // Setting SIG_IGN also throws away any that are waiting.
      ForEachIn(ending_, [](int signal_number) {
        base::TakeSignalAction<base::TerminalError>(signal_number, base::SignalAction(SIG_IGN));
        caught[signal_number] = 0;
      });
      ForEachSignal({Role::kFault}, [](int signal_number) { caught[signal_number] = 0; });
      break;
  }
}

bool TerminalSession::WriteScreen(std::string_view bytes) {
  if (bytes.empty()) return true;
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending_, &before);
  if (!drawn_) {
    drawn_ = true;
    PrepareHandBack();
  }
  const bool written = base::WriteAll(screen_, bytes);
  const int error = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
}

TerminalSession::Wakeup TerminalSession::HandleCaughtSignals() {
  ForEachIn(ending_, [&](int signal_number) {
    if (!caught[signal_number]) return;
    HandBack();
    Resend(signal_number);
    _exit(128 + signal_number);  // only if the signal somehow did not end us
  });
  const bool resized = TakeCaught(SIGWINCH);
  // A SIGSTOP is never seen, but the SIGCONT that ends it is: whatever was
  // done to the terminal meanwhile, it is set and drawn again.
  bool continued = TakeCaught(SIGCONT);
  if (TakeCaught(SIGTSTP)) {
    HandBack();
    Resend(SIGTSTP);
    // Continued; the SIGCONT that did it says nothing more.
    base::TakeSignalAction<base::TerminalError>(SIGTSTP, base::SignalAction(NoteSignal));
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
  if (resized) PrepareHandBack();
  return resized ? Wakeup::kResized : Wakeup::kNothing;
}

base::Text TerminalSession::AsEditingKey(base::Text key) const {
  if (!keyboard_is_terminal_ || key.size() != 1) return key;
  const cc_t typed = static_cast<cc_t>(key[0]);
  struct Meaning {
    int index;
    char stands_for;
  };
  static constexpr Meaning kMeanings[] = {
      {VERASE, 0x7f}, {VKILL, 0x15}, {VWERASE, 0x17}, {VEOF, 0x04}};
  for (const Meaning& meaning : kMeanings) {
    if (meaning.index == VWERASE && (saved_modes_.c_lflag & IEXTEN) == 0) continue;
    const cc_t own = saved_modes_.c_cc[meaning.index];
    if (own != _POSIX_VDISABLE && own == typed) return base::Text(1, meaning.stands_for);
  }
  return key;
}

void TerminalSession::DiscardTypedInput() {
  if (!keyboard_is_terminal_) return;
  if (tcflush(keyboard_, TCIFLUSH) < 0) {
    throw base::PosixError<base::TerminalError>("cannot discard the typed input", errno);
  }
}

void TerminalSession::PrepareHandBack() {
  // Not to be read half-written by a handler.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  HandBackOnSignal& h = hand_back_on_signal;
  h.keyboard = keyboard_;
  h.leave_raw_mode = in_raw_mode_;
  h.modes = saved_modes_;
  h.screen = screen_;
  h.code = drawn_ ? HandBackCodeFor(screen_size()) : HandBackCode{};
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

int TerminalSession::SetModes(const termios& modes, int when) {
  return base::RetryOnInterrupt([&] { return tcsetattr(keyboard_, when, &modes); });
}

void TerminalSession::EnterRawMode(bool again) {
  if (!keyboard_is_terminal_ || (in_raw_mode_ && !again)) return;
  termios raw = saved_modes_;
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
    throw base::PosixError<base::TerminalError>("cannot set the terminal modes", errno);
  }
  in_raw_mode_ = true;
  PrepareHandBack();
}

void TerminalSession::HandBack() {
  if (drawn_) {
    // A terminal that is gone has nothing left to restore.
    const HandBackCode code = HandBackCodeFor(screen_size());
    base::WriteAll(screen_, {code.bytes, code.length});
    drawn_ = false;
  }
  if (in_raw_mode_) {
    SetModes(saved_modes_, TCSAFLUSH);
    in_raw_mode_ = false;
  }
  PrepareHandBack();
}

}  // namespace console
