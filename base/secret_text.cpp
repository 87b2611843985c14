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
  // What could not be flushed was said to have failed where it was written.
  std::fflush(nullptr);
  WipeDeadStack();
  _exit(status);
}

}  // namespace base
