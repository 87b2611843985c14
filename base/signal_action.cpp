/*
 * Builds signal actions from either kind of handler and installs them, handing a refusal back as a
 * value rather than throwing.
 */
#include "base/signal_action.h"

#include <errno.h>

namespace base {

struct sigaction SignalAction(void (*handler)(int)) noexcept {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  return action;
}

struct sigaction SignalAction(void (*handler)(int, siginfo_t*, void*)) noexcept {
  struct sigaction action = {};
  action.sa_sigaction = handler;
  // Without this flag the kernel would not pass the handler its siginfo_t.
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return action;
}

int SetSignalAction(int signal_number, const struct sigaction& action,
                    struct sigaction* replaced) noexcept {
  return sigaction(signal_number, &action, replaced) == 0 ? 0 : errno;
}

}  // namespace base
