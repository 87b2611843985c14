// The one way a system call is waited out when a signal interrupts it.
#pragma once

#include <errno.h>

namespace base {

// Makes the call again for as long as it fails with EINTR; gives what it
// last gave, errno set as the call left it.
template <class Call>
auto RetryOnInterrupt(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (!(result < 0 && errno == EINTR)) return result;
  }
}

}  // namespace base
