// What a signal does: the one way the programs set it, and the one check of
// the kernel's answer.
#pragma once

#include <signal.h>
#include <string.h>

#include <string>

#include "base/errors.h"

namespace base {

// The action that calls `handler` (or is SIG_DFL, or SIG_IGN), with no
// other signal held while it runs and no interrupted call restarted.
struct sigaction SignalAction(void (*handler)(int)) noexcept;
// The same for a handler that is told where the signal came from
// (SA_SIGINFO).
struct sigaction SignalAction(void (*handler)(int, siginfo_t*, void*)) noexcept;

// Gives `signal_number` the action `action`, and the one it had to
// `replaced`, where one is asked for. Async-signal-safe: gives 0, or the
// errno of the kernel's refusal (EINVAL for a signal that cannot be caught
// or a number that names none).
[[nodiscard]] int SetSignalAction(int signal_number, const struct sigaction& action,
                                  struct sigaction* replaced = nullptr) noexcept;

// The same where a refusal is an error like any other call's: throws it as
// `Error`, "cannot take SIGNAME over: why".
template <class Error>
void TakeSignalAction(int signal_number, const struct sigaction& action,
                      struct sigaction* replaced = nullptr) {
  if (const int error = SetSignalAction(signal_number, action, replaced); error != 0) {
    const char* name = sigabbrev_np(signal_number);
    throw PosixError<Error>("cannot take SIG" + std::string(name != nullptr ? name : "?") +
                                " (" + std::to_string(signal_number) + ") over",
                            error);
  }
}

}  // namespace base
