/*
 * Lets only a regular file pass; a directory is tested first, so that it is reported with its own
 * error, EISDIR.
 */
#include "console/files/existing_file.h"

#include <errno.h>

#include "console/shared/console_errors.h"

namespace console {

void RequireRegularFile(const struct stat& status, const std::string& context) {
  if (S_ISDIR(status.st_mode)) throw PosixError<FileError>(context, EISDIR);
  if (!S_ISREG(status.st_mode)) throw FileError(context + ": not a regular file");
}

}  // namespace console
