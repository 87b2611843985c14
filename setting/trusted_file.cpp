#include "setting/trusted_file.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/errors.h"
#include "base/retry.h"
#include "base/unique_fd.h"
#include "base/user_names.h"
#include "files/existing_file.h"
#include "files/resolved_path.h"

namespace setting {

namespace {

bool InGroup(gid_t gid) {
  if (getegid() == gid) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether the group database makes the user running the program a member
// of `gid`, as its next login will be, whatever this process's groups are.
bool ListedInGroup(gid_t gid) {
  const passwd* user = getpwuid(geteuid());
  if (user == nullptr) return false;
  const std::string name = user->pw_name;
  const gid_t primary = user->pw_gid;
  int count = 0;
  getgrouplist(name.c_str(), primary, nullptr, &count);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  if (count <= 0 || getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
    return false;
  }
  return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The group that the file should be shared with: the set-group-ID
// directory's, whose group its files take and whose members use them;
// elsewhere the file's own where the runner is in it, or the directory's,
// the group that shares what it holds.
gid_t SharingGroup(const struct stat& status, const struct stat& directory) {
  if ((directory.st_mode & S_ISGID) != 0) return directory.st_gid;
  return status.st_gid != 0 && InGroup(status.st_gid) ? status.st_gid : directory.st_gid;
}

// How the user running the program can come to read a file it may not:
// where its group may read it, by joining that group, or by logging in
// again where the group database has it in the group already; otherwise by
// its owner's letting the group that shares the directory read it, and by
// the same where the user is not in that group. Root's group is never the
// one to share: a directory that gives its files that group was never given
// the operators' own.
std::string HowToLetRead(const std::string& path, const struct stat& status,
                         const struct stat& directory) {
  const bool group_reads = (status.st_mode & S_IRGRP) != 0 && !InGroup(status.st_gid);
  const gid_t sharing = group_reads ? status.st_gid : SharingGroup(status, directory);
  if (sharing == 0) {
    return "; its group is root's, which is for root's own use, not for sharing with "
           "operators: root can give the directory and the file the group the operators "
           "share, GROUP, and let it read the file, with: chgrp GROUP . " +
           path + " && chmod g+r " + path;
  }
  const std::string group = base::DescribeGroup(sharing);
  std::string mend;
  if (group_reads) {
    mend = "; the group " + group + " may read it, and ";
  } else {
    const std::string who = status.st_uid == 0
                                ? "root"
                                : "its owner, " + base::DescribeUser(status.st_uid) + ", or root";
    const std::string chgrp =
        sharing != status.st_gid ? "chgrp " + group + " " + path + " && " : "";
    mend = "; " + who + " can let the group " + group + " read it with: " + chgrp +
           "chmod g+r " + path;
    if (InGroup(sharing)) return mend;
    mend += "; ";
  }
  mend += "the user running the program, " + base::DescribeUser(geteuid());
  if (ListedInGroup(sharing)) {
    return mend + ", was made a member of " + (group_reads ? "it" : "that group") +
           " after this session began: log in again, or run: newgrp " + group;
  }
  return mend + ", is not in " + (group_reads ? "it" : "that group") +
         ": join it, or run as one who is";
}

}  // namespace

void CheckTrusted(const std::string& path, const struct stat& status) {
  const uid_t me = geteuid();
  if (status.st_uid != 0 && status.st_uid != me) {
    throw UntrustedFile(path,
                        "it belongs to " + base::DescribeUser(status.st_uid) +
                            ", and only root or the user running the program, " +
                            base::DescribeUser(me) + ", may own it",
                        status);
  }
  // A second name may have been made by anyone who can write the directory
  // that holds it (where fs.protected_hardlinks is 0), for a file of root's
  // that was never meant to be this one.
  if (status.st_nlink != 1) {
    throw UntrustedFile(path,
                        "it has " + std::to_string(status.st_nlink) +
                            " names, and another user may have made the others",
                        status);
  }
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
    throw UntrustedFile(
        path, std::string("users other than its owner may change it (mode ") + mode + ")",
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
    // A file that the trust rule refuses is not made readable to more
    // users: no mend but its removal can help.
    CheckTrusted(path, *found.file);
    struct stat directory;
    if (fstat(found.directory.get(), &directory) < 0)
      throw base::PosixError<base::FileError>(context, errno);
    throw base::FileError(base::PosixError<base::FileError>(context, EACCES).what() +
                          HowToLetRead(path, *found.file, directory));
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
