/*
 * Refuses files by type, judging only a status already taken.
 */
#include "files/existing_file.h"

#include <errno.h>

#include "base/errors.h"

namespace files {

void RequireRegularFile(const struct stat& status, const std::string& context) {
  // Comes first, since the next check would also catch directories, but name no errno.
  if (S_ISDIR(status.st_mode)) throw base::PosixError<base::FileError>(context, EISDIR);
  if (!S_ISREG(status.st_mode)) throw base::FileError(context + ": not a regular file");
}

}  // namespace files
