// The keyboard as a stream of whole keys.
#pragma once

#include <signal.h>

#include <optional>

#include "console/console_services.h"
#include "console/key_decoder.h"

namespace console {

class Keyboard {
 public:
  explicit Keyboard(int fd) : fd_(fd) {}

  // Waits, without spinning, for the next whole key; signals are let through
  // during the wait under `wait_mask`. Gives nothing when a signal cut the
  // wait short. Throws KeyboardEnded at the end of input.
  std::optional<Text> NextKey(const sigset_t& wait_mask);

 private:
  int fd_;
  KeyDecoder decoder_;
  bool ended_ = false;
};

}  // namespace console
