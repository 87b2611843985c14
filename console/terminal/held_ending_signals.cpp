#include "console/terminal/held_ending_signals.h"

#include "base/signal_action.h"
#include "console/terminal/terminal_session.h"

namespace console {

HeldEndingSignals::HeldEndingSignals() {
  sigemptyset(&held_);
  for (const int signal_number : EndingSignals()) sigaddset(&held_, signal_number);
  sigprocmask(SIG_BLOCK, &held_, &before_);
}

HeldEndingSignals::~HeldEndingSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

void HeldEndingSignals::IgnoreFromNowOn() noexcept {
  // Ignoring a signal throws away the one that waits. The kernel refuses an
  // action only for a signal that cannot be caught, and every ending signal
  // can: its answer says nothing to act on, and the work is done already.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&held_, signal_number) == 1) {
      static_cast<void>(base::SetSignalAction(signal_number, base::SignalAction(SIG_IGN)));
    }
  }
}

}  // namespace console
