// A file that is already there, as the file layer opens and judges it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace files {

// The flags of every open of an existing file, with O_RDONLY or O_WRONLY:
// never through a symbolic link, never waiting on a FIFO or a device, never
// taking a terminal as the controlling one, never passed on to a program.
inline constexpr int kOpenExisting = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Whether the two statuses are of one file: what was examined and what was
// opened, say, which someone may have swapped in between.
inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// Throws FileError, "CONTEXT: Is a directory" or "CONTEXT: not a regular
// file", unless `status` is a regular file's.
void RequireRegularFile(const struct stat& status, const std::string& context);

}  // namespace files
