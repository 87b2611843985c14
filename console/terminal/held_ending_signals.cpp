#include "console/terminal/held_ending_signals.h"

#include "console/terminal/terminal_session.h"

namespace console {

HeldEndingSignals::HeldEndingSignals() {
  sigemptyset(&held_);
  for (const int signal_number : EndingSignals()) sigaddset(&held_, signal_number);
  sigprocmask(SIG_BLOCK, &held_, &before_);
}

HeldEndingSignals::~HeldEndingSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

void HeldEndingSignals::IgnoreFromNowOn() noexcept {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignoring a signal throws away the one that waits.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&held_, signal_number) == 1) sigaction(signal_number, &ignore, nullptr);
  }
}

}  // namespace console
