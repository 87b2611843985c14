/*
 * Turns a signal number into a short name: SIGRTMIN + 3 gives "RTMIN_3", and a number without an
 * abbreviation gives its digits.
 */
#include "tests/signal_names.h"

#include <signal.h>
#include <string.h>

namespace testing_support {

std::string SignalName(int signal_number) {
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) {
    return "RTMIN_" + std::to_string(signal_number - SIGRTMIN);
  }
  const char* name = sigabbrev_np(signal_number);
  return name != nullptr ? name : std::to_string(signal_number);
}

}  // namespace testing_support
