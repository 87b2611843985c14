#include "base/write_all.h"

#include <errno.h>
#include <unistd.h>

#include "base/retry.h"

namespace base {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = RetryOnInterrupt([&] { return write(fd, bytes.data(), bytes.size()); });
    if (n < 0) return false;
    // A write that takes nothing of a non-empty buffer would be made again
    // for ever: the device is failing.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SyncToDisk(int fd) {
  return RetryOnInterrupt([&] { return fsync(fd); }) == 0;
}

}  // namespace base
