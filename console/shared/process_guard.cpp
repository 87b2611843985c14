/*
 * Reads the kernel's AT_SECURE flag, and shuts off core dumps through both dumpability and size
 * limit.
 */
#include "console/shared/process_guard.h"

#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace console {

bool RunsWithBorrowedRights() { return getauxval(AT_SECURE) != 0; }

void ForbidCoreDumps() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

}  // namespace console
