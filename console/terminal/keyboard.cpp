#include "console/terminal/keyboard.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "base/errors.h"

namespace console {

namespace {
// How long the input must pause before an ESC counts as the Escape key rather
// than the start of a sequence that is still arriving.
constexpr timespec kEscapePause = {0, 100'000'000};
}  // namespace

std::optional<base::Text> Keyboard::NextKey(const sigset_t& wait_mask) {
  for (;;) {
    if (auto key = decoder_.Next(ended_)) return key;
    if (ended_) throw base::KeyboardEnded();

    pollfd waiting = {fd_, POLLIN, 0};
    const timespec* timeout = decoder_.HasWaitingBytes() ? &kEscapePause : nullptr;
    const int ready = ppoll(&waiting, 1, timeout, &wait_mask);
    if (ready < 0) {
      if (errno == EINTR) return std::nullopt;
      throw base::PosixError<base::TerminalError>("cannot read the keyboard", errno);
    }
    if (ready == 0) return decoder_.Next(true);

    char bytes[256];
    const ssize_t count = read(fd_, bytes, sizeof bytes);
    if (count > 0) {
      decoder_.Feed({bytes, static_cast<std::size_t>(count)});
      explicit_bzero(bytes, sizeof bytes);
    } else if (count == 0 && is_terminal_ &&
               (waiting.revents & (POLLHUP | POLLERR)) == 0) {
      // The terminal discarded its input (an interrupt key does) between the
      // wait and the read; a blocking read here would wait past the signal.
    } else if (count == 0 || errno == EIO) {
      // End of file, or the terminal hung up.
      ended_ = true;
    } else if (errno != EINTR && errno != EAGAIN) {
      throw base::PosixError<base::TerminalError>("cannot read the keyboard", errno);
    }
  }
}

}  // namespace console
