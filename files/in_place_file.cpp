#include "files/in_place_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "base/errors.h"
#include "base/hint.h"
#include "base/printable.h"
#include "base/retry.h"
#include "base/write_all.h"
#include "files/existing_file.h"

namespace files {

void RequireOneName(const struct stat& file, const std::string& name, const std::string& context) {
  if (file.st_nlink != 1) {
    const std::string word = base::ShellWord(name);
    throw base::FileError(context + ": it has " + std::to_string(file.st_nlink) +
                          " names, and is rewritten in place" +
                          base::Hint("root", "remove its other names here",
                                     "find . -maxdepth 1 -samefile " + word + " ! -name " + word +
                                         " -delete"));
  }
}

InPlaceFile::InPlaceFile(const base::UniqueFd& directory, const std::string& name,
                         const struct stat& examined, const std::string& context)
    : context_(context) {
  // Not following a link, not waiting on a FIFO or a device, and not
  // emptying anything before it is known to be the file examined.
  file_.Reset(openat(directory.get(), name.c_str(), O_WRONLY | kOpenExisting));
  if (!file_.valid()) throw base::PosixError<base::FileError>(context_, errno);
  struct stat opened;
  if (fstat(file_.get(), &opened) < 0) throw base::PosixError<base::FileError>(context_, errno);
  if (!S_ISREG(opened.st_mode) || !SameFile(opened, examined)) {
    throw base::FileError(context_ + ": it was replaced by another file while being rewritten");
  }
  RequireOneName(opened, name, context_);
}

void InPlaceFile::Replace(std::string_view bytes) {
  // A write cut short by the file size limit would leave the file half
  // new: it is known beforehand whether the whole fits.
  rlimit size_limit;
  if (getrlimit(RLIMIT_FSIZE, &size_limit) < 0)
    throw base::PosixError<base::FileError>(context_, errno);
  if (size_limit.rlim_cur != RLIM_INFINITY && bytes.size() > size_limit.rlim_cur) {
    throw base::PosixError<base::FileError>(context_, EFBIG);
  }
  if (!base::WriteAll(file_.get(), bytes)) throw base::PosixError<base::FileError>(context_, errno);
  // The new bytes reach the disk before the old tail is cut off: a power cut
  // in between then leaves the new list followed by the old tail, which a
  // reader of the first lines takes for the new list, and never a list cut
  // short with its new bytes lost.
  if (!base::SyncToDisk(file_.get())) throw base::PosixError<base::FileError>(context_, errno);
  const auto length = static_cast<off_t>(bytes.size());
  if (base::RetryOnInterrupt([&] { return ftruncate(file_.get(), length); }) < 0) {
    throw base::PosixError<base::FileError>(context_, errno);
  }
  if (!base::SyncToDisk(file_.get())) throw base::PosixError<base::FileError>(context_, errno);
  if (file_.Close() < 0) throw base::PosixError<base::FileError>(context_, errno);
}

}  // namespace files
