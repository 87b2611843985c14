#include "base/secret_text.h"

#include <unistd.h>

#include <cstdio>

namespace base {

namespace {
// Far deeper than the calls that handle a secret: reading keys, decoding
// them, editing the entry and checking it.
constexpr std::size_t kDeadStackBytes = 64 * 1024;
}  // namespace

__attribute__((noinline)) void WipeDeadStack() {
  unsigned char dead[kDeadStackBytes];
  explicit_bzero(dead, sizeof dead);
}

void ExitLeavingNoSecret(int status) {
  // Called through its address, which the dynamic linker filled in as the
  // program started, rather than through a stub it binds at the first call:
  // binding _exit after the wipe would save the vector registers, which may
  // still hold bytes of the entry, onto the stack just wiped.
  void (*const volatile end)(int) = _exit;
  // What could not be flushed was said to have failed where it was written.
  std::fflush(nullptr);
  WipeDeadStack();
  end(status);
  __builtin_unreachable();  // _exit does not return
}

}  // namespace base
