#include "console/trusted_file.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "console/console_errors.h"
#include "console/printable.h"
#include "console/resolved_path.h"
#include "console/unique_fd.h"

namespace console {

namespace {

std::string DescribeGroup(gid_t gid) {
  const group* found = getgrgid(gid);
  return found != nullptr ? Printable(found->gr_name) : std::to_string(gid);
}

bool InGroup(gid_t gid) {
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// How the user running the program can come to read a file it may not:
// where its group may read it, by joining that group; otherwise by its
// owner's letting the group read it.
std::string HowToLetRead(const std::string& path, const struct stat& status) {
  const std::string group = DescribeGroup(status.st_gid);
  if ((status.st_mode & S_IRGRP) != 0 && !InGroup(status.st_gid)) {
    return "; the group " + group + " may read it, and the user running the program, " +
           DescribeUser(geteuid()) + ", is not in it: join it, or run as one who is";
  }
  const std::string who =
      status.st_uid == 0 ? "root" : "its owner, " + DescribeUser(status.st_uid) + ", or root";
  return "; " + who + " can let the group " + group + " read it with: chmod g+r " + path;
}

}  // namespace

void CheckTrusted(const std::string& path, const struct stat& status) {
  const std::string untrusted = path + " is not trusted: ";
  const uid_t me = geteuid();
  if (status.st_uid != 0 && status.st_uid != me) {
    throw FileError(untrusted + "it belongs to " + DescribeUser(status.st_uid) +
                    ", and only root or the user running the program, " +
                    DescribeUser(me) + ", may own it; mend it with: chown root " +
                    path);
  }
  // A second name may have been made by anyone who can write the directory
  // that holds it (where fs.protected_hardlinks is 0), for a file of root's
  // that was never meant to be this one.
  if (status.st_nlink != 1) {
    throw FileError(untrusted + "it has " + std::to_string(status.st_nlink) +
                    " names, and another user may have made the others; mend it "
                    "with: cp -p " + path + " " + path + ".copy && mv " + path +
                    ".copy " + path);
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
    throw FileError(untrusted + "users other than its owner may change it (mode " +
                    mode + "); mend it with: chmod go-w " + path);
  }
}

std::optional<TrustedFile> ReadTrustedFile(const std::string& path,
                                           std::size_t largest) {
  const std::string context = "cannot read " + path;
  const ResolvedPath found = ResolvePath(path, context);
  if (!found.file) return std::nullopt;
  const UniqueFd fd(openat(found.directory.get(), found.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid() && errno == EACCES) {
    throw FileError(PosixError<FileError>(context, EACCES).what() +
                    HowToLetRead(path, *found.file));
  }
  if (!fd.valid()) throw PosixError<FileError>(context, errno);
  TrustedFile file;
  if (fstat(fd.get(), &file.status) < 0) throw PosixError<FileError>(context, errno);
  RequireRegularFile(file.status, context);
  // Before reading: what someone else may have written is not even looked at.
  CheckTrusted(path, file.status);
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PosixError<FileError>(context, errno);
    if (n == 0) break;
    file.text.append(buffer, static_cast<std::size_t>(n));
    if (file.text.size() > largest) {
      throw FileError(context + ": " + strerror(EFBIG) + " (more than " +
                      std::to_string(largest) + " bytes)");
    }
  }
  return file;
}

}  // namespace console
