// A signal ignored for the life of its owner, then given back the action it
// had. A signal that arrives meanwhile is lost, even one that was blocked
// and would otherwise wait. Taking it over throws FileError where the kernel
// refuses.
#pragma once

#include <signal.h>

namespace files {

class IgnoredSignal {
 public:
  explicit IgnoredSignal(int signal_number);
  IgnoredSignal(const IgnoredSignal&) = delete;
  IgnoredSignal& operator=(const IgnoredSignal&) = delete;
  ~IgnoredSignal();

 private:
  int signal_number_;
  struct sigaction found_ = {};
};

}  // namespace files
