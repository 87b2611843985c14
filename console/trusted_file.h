// A small file that decides who may do something, such as the one that holds
// a password's hash. Like a login program's own files, it is trusted only
// when nobody but root or the user running the program could have written
// it or put it there: a regular file that one of them owns, with one name and
// no write permission for its group or for others, found through no link
// that someone else could have placed (resolved_path.h).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

namespace console {

struct TrustedFile {
  std::string text;
  struct stat status;
};

// Throws FileError, "PATH is not trusted: why; mend it with: COMMAND", when
// `status` says that someone else owns the file or may change it.
void CheckTrusted(const std::string& path, const struct stat& status);

// The whole file, read without waiting (a FIFO in its place cannot hang the
// program), or nothing when no file has that name. Throws FileError, "cannot
// read PATH: why", for a file that is not regular, holds more than `largest`
// bytes or cannot be read, and as CheckTrusted does.
std::optional<TrustedFile> ReadTrustedFile(const std::string& path,
                                           std::size_t largest);

}  // namespace console
