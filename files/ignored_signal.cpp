#include "files/ignored_signal.h"

#include "base/signal_action.h"

namespace files {

IgnoredSignal::IgnoredSignal(int signal_number) : signal_number_(signal_number) {
  base::TakeSignalAction<base::FileError>(signal_number_, base::SignalAction(SIG_IGN), &found_);
}

IgnoredSignal::~IgnoredSignal() {
  // The kernel keeps a blocked signal waiting even while it is ignored;
  // ignoring it once more throws that away. It took both actions for this
  // very signal before, and refuses one only for a signal that cannot be
  // caught: its answer here says nothing to act on.
  static_cast<void>(base::SetSignalAction(signal_number_, base::SignalAction(SIG_IGN)));
  static_cast<void>(base::SetSignalAction(signal_number_, found_));
}

}  // namespace files
