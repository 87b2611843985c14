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

#include "base/errors.h"
#include "files/replacement_file.h"

namespace setting {

struct TrustedFile {
  std::string text;
  struct stat status;
};

// A file that someone else owns or may change, or that has a second name.
// Nothing of it has been read. No command makes it trusted as it stands,
// since nobody can tell what someone else wrote into it: only a new file
// made by whoever should own it can be.
class UntrustedFile : public base::FileError {
 public:
  UntrustedFile(const std::string& path, const std::string& why, const struct stat& status)
      : base::FileError(path + " is not trusted: " + why), path_(path), why_(why),
        status_(status) {}
  const std::string& path() const { return path_; }
  // Why not, alone: "it belongs to op2".
  const std::string& why() const { return why_; }
  const struct stat& status() const { return status_; }

 private:
  std::string path_;
  std::string why_;
  struct stat status_;
};

// Throws UntrustedFile, "PATH is not trusted: why", when `status` says that
// someone else owns the file or may change it.
void CheckTrusted(const std::string& path, const struct stat& status);

// The whole file, read without waiting (a FIFO in its place cannot hang the
// program), or nothing when no file has that name. Throws FileError, "cannot
// read PATH: why", for a file that is not regular, holds more than `largest`
// bytes or cannot be read, and as CheckTrusted does.
std::optional<TrustedFile> ReadTrustedFile(const std::string& path,
                                           std::size_t largest);
// The same for the file as it will stand once what crashed rewrites left is
// mended (files::ForeseeMend): read where it will be put back from, and
// trusted with the names it will have.
std::optional<TrustedFile> ReadTrustedFile(const std::string& path, std::size_t largest,
                                           const files::MendForecast& forecast);

}  // namespace setting
