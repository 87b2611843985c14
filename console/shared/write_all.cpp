/*
 * Repeats write and fsync past EINTR; other errors return false with errno set.
 */
#include "console/shared/write_all.h"

#include <errno.h>
#include <unistd.h>

namespace console {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After 3 of 10 bytes are written, the next round sends 7.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SyncToDisk(int fd) {
  while (fsync(fd) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace console
