// The signals that end a program, held back while it does what must not be
// cut short, as the session holds them through a rewrite: for a program that
// writes with no session open.
#pragma once

#include <signal.h>

namespace console {

class HeldEndingSignals {
 public:
  // Blocks every ending signal (EndingSignals()). Throws std::bad_alloc.
  HeldEndingSignals();
  HeldEndingSignals(const HeldEndingSignals&) = delete;
  HeldEndingSignals& operator=(const HeldEndingSignals&) = delete;
  // Unblocks them: one that arrived meanwhile takes its course now, after
  // what the program said of its work, unless they are ignored by then.
  ~HeldEndingSignals();

  // Once the work is done, an ending signal must not make it look undone:
  // those held are thrown away, and any later one ignored, until the program
  // ends. Takes no memory.
  void IgnoreFromNowOn() noexcept;

 private:
  sigset_t held_;
  sigset_t before_;
};

}  // namespace console
