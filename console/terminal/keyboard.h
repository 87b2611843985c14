// The keyboard as a stream of whole keys.
#pragma once

#include <signal.h>

#include <optional>

#include "base/run_types.h"
#include "console/terminal/key_decoder.h"

namespace console {

class Keyboard {
 public:
  // `is_terminal`: the fd is a terminal in the raw modes that
  // TerminalSession sets, where a read gives what is there without waiting.
  Keyboard(int fd, bool is_terminal) : fd_(fd), is_terminal_(is_terminal) {}

  // Waits, without spinning, for the next whole key; signals are let through
  // during the wait under `wait_mask`. Gives nothing when a signal cut the
  // wait short. Throws KeyboardEnded at the end of input.
  std::optional<base::Text> NextKey(const sigset_t& wait_mask);
  // Forgets the bytes read and not yet given as keys.
  void DiscardWaiting() { decoder_.Clear(); }

 private:
  int fd_;
  bool is_terminal_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace console
