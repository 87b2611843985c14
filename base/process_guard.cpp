/*
 * Sets process-wide protections, and a terminate handler that reads its message and status from
 * file-level variables, since such a handler takes no arguments.
 */
#include "base/process_guard.h"

#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace base {

// The kernel fixes this value at exec, so later changes of user or group IDs don't alter it.
bool RunsWithBorrowedRights() { return getauxval(AT_SECURE) != 0; }

void ForbidCoreDumps() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

namespace {

const char* exhausted_message = "";
int exhausted_status = 1;

[[noreturn]] void EndWhereNoExceptionCanBeMade() {
  if (std::current_exception() == nullptr) {
    // Nothing here takes memory; a failed write has nowhere to be said.
    (void)!write(STDERR_FILENO, exhausted_message, std::strlen(exhausted_message));
    _exit(exhausted_status);
  }
  std::abort();
}

}  // namespace

void EndQuietlyWhereNoExceptionCanBeMade(const char* message, int status) {
  // Both are stored before the handler that reads them is installed.
  exhausted_message = message;
  exhausted_status = status;
  std::set_terminate(EndWhereNoExceptionCanBeMade);
}

}  // namespace base
