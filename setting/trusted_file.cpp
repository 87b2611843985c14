#include "setting/trusted_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

#include "base/errors.h"
#include "base/retry.h"
#include "base/unique_fd.h"
#include "base/user_names.h"
#include "files/existing_file.h"
#include "files/group_access.h"
#include "files/resolved_path.h"

namespace setting {

void CheckTrusted(const std::string& path, const struct stat& status) {
  const uid_t me = geteuid();
  if (status.st_uid != 0 && status.st_uid != me) {
    throw UntrustedFile(path,
                        "it belongs to " + base::DescribeUser(status.st_uid),
                        status);
  }
  // A second name may have been made by anyone who can write the directory
  // that holds it (where fs.protected_hardlinks is 0), for a file of root's
  // that was never meant to be this one.
  if (status.st_nlink != 1) {
    throw UntrustedFile(path,
                        "it has " + std::to_string(status.st_nlink) + " names",
                        status);
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
    throw UntrustedFile(
        path, std::string("others may change it (mode ") + mode + ")",
        status);
  }
}

std::optional<TrustedFile> ReadTrustedFile(const std::string& path,
                                           std::size_t largest) {
  return ReadTrustedFile(path, largest, files::AsItStands(path, "cannot read " + path));
}

std::optional<TrustedFile> ReadTrustedFile(const std::string& path, std::size_t largest,
                                           const files::MendForecast& forecast) {
  const std::string context = "cannot read " + path;
  const files::ResolvedPath& found = forecast.target;
  if (!found.file) return std::nullopt;
  // Where the file will be put back from a second name, it is read there.
  const std::string& name = forecast.put_back_from ? *forecast.put_back_from : found.name;
  const base::UniqueFd fd(
      openat(found.directory.get(), name.c_str(), O_RDONLY | files::kOpenExisting));
  if (!fd.valid() && errno == EACCES) {
    // A file that the trust rule refuses, or that is no setting at all, is
    // not made readable to more users: no mend but its removal can help.
    files::RequireRegularFile(*found.file, context);
    CheckTrusted(path, *found.file);
    struct stat directory;
    if (fstat(found.directory.get(), &directory) < 0)
      throw base::PosixError<base::FileError>(context, errno);
    throw base::FileError(base::PosixError<base::FileError>(context, EACCES).what() +
                          files::HowToLetTheGroup(files::GroupAccess::kRead, path, *found.file, directory));
  }
  if (!fd.valid()) throw base::PosixError<base::FileError>(context, errno);
  TrustedFile file;
  if (fstat(fd.get(), &file.status) < 0) throw base::PosixError<base::FileError>(context, errno);
  files::RequireRegularFile(file.status, context);
  // Judged with the names it will have once the mend has removed its others.
  if (files::SameFile(file.status, *found.file)) file.status.st_nlink = found.file->st_nlink;
  // Before reading: what someone else may have written is not even looked at.
  CheckTrusted(path, file.status);
  char buffer[4096];
  for (;;) {
    const ssize_t n = base::RetryOnInterrupt([&] { return read(fd.get(), buffer, sizeof buffer); });
    if (n < 0) throw base::PosixError<base::FileError>(context, errno);
    if (n == 0) break;
    file.text.append(buffer, static_cast<std::size_t>(n));
    if (file.text.size() > largest) {
      throw base::FileError(context + ": " + strerror(EFBIG) + " (more than " +
                            std::to_string(largest) + " bytes)");
    }
  }
  return file;
}

}  // namespace setting
