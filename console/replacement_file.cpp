#include "console/replacement_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "console/write_all.h"

namespace console {

namespace {

constexpr int kMostLinksFollowed = 40;
constexpr int kNameAttempts = 100;

[[noreturn]] void ThrowErrno(int error) {
  throw std::system_error(error, std::generic_category());
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < kMostLinksFollowed; ++hops) {
    struct stat status;
    if (lstat(path.c_str(), &status) < 0) {
      if (errno == ENOENT) return path;
      ThrowErrno(errno);
    }
    if (!S_ISLNK(status.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) ThrowErrno(errno);
    if (static_cast<std::size_t>(length) >= sizeof target) ThrowErrno(ENAMETOOLONG);
    const std::string link(target, static_cast<std::size_t>(length));
    path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  ThrowErrno(ELOOP);
}

std::string TemporaryName(const std::string& base) {
  unsigned long long random = 0;
  if (getrandom(&random, sizeof random, 0) != sizeof random) {
    random ^= static_cast<unsigned long long>(getpid()) << 20;
  }
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%012llx", random & 0xffffffffffffULL);
  return "." + base + suffix;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

void Sync(int fd) {
  while (fsync(fd) < 0) {
    if (errno != EINTR) ThrowErrno(errno);
  }
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path, FileMode mode) {
  try {
    Open(path, mode);
  } catch (...) {
    Discard();
    throw;
  }
}

ReplacementFile::~ReplacementFile() { Discard(); }

void ReplacementFile::Open(const std::string& path, FileMode mode) {
  const std::string target = FollowLinks(path);
  base_name_ = BaseOf(target);
  directory_ = open(DirectoryOf(target).c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0) ThrowErrno(errno);

  struct stat old_file;
  old_exists_ =
      fstatat(directory_, base_name_.c_str(), &old_file, AT_SYMLINK_NOFOLLOW) == 0;
  if (!old_exists_ && errno != ENOENT) ThrowErrno(errno);
  if (old_exists_ && S_ISDIR(old_file.st_mode)) ThrowErrno(EISDIR);
  if (old_exists_ && !S_ISREG(old_file.st_mode)) {
    throw std::runtime_error("not a regular file");
  }

  for (int attempt = 0; attempt < kNameAttempts && file_ < 0; ++attempt) {
    temporary_name_ = TemporaryName(base_name_);
    file_ = openat(directory_, temporary_name_.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file_ < 0 && errno != EEXIST && errno != EINTR) break;
  }
  mode_t bits = 0666 & ~CurrentUmask();
  if (file_ < 0) {
    const int error = errno;
    temporary_name_.clear();
    if (!old_exists_ || (error != EACCES && error != EPERM)) ThrowErrno(error);
    // The directory takes no new file: the old one is rewritten in place.
    file_ = openat(directory_, base_name_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file_ < 0) ThrowErrno(error);
    if (!mode.exact_bits) return;
  } else if (old_exists_) {
    bits = old_file.st_mode & 07777;
    if (fchown(file_, old_file.st_uid, old_file.st_gid) < 0 &&
        fchown(file_, static_cast<uid_t>(-1), old_file.st_gid) < 0) {
      // Setting the owner is for root alone and the group for its members;
      // where neither is allowed the new file stays the process's own.
    }
  }
  if (fchmod(file_, mode.exact_bits.value_or(bits)) < 0) ThrowErrno(errno);
}

void ReplacementFile::Write(std::string_view bytes) {
  try {
    if (!WriteAll(file_, bytes)) ThrowErrno(errno);
  } catch (...) {
    Discard();
    throw;
  }
  written_ += static_cast<off_t>(bytes.size());
}

void ReplacementFile::Commit() {
  try {
    if (temporary_name_.empty()) {
      while (ftruncate(file_, written_) < 0) {
        if (errno != EINTR) ThrowErrno(errno);
      }
    }
    Sync(file_);
    const int file = file_;
    file_ = -1;
    if (close(file) < 0 && errno != EINTR) ThrowErrno(errno);
    if (!temporary_name_.empty()) TakeOldPlace();
  } catch (...) {
    Discard();
    throw;
  }
  Discard();
}

void ReplacementFile::TakeOldPlace() {
  // A second name keeps the old file, so that it can be put back should the
  // directory fail to reach the disk with the new one in its place.
  if (old_exists_) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      kept_old_name_ = TemporaryName(base_name_);
      if (linkat(directory_, base_name_.c_str(), directory_,
                 kept_old_name_.c_str(), 0) == 0) {
        break;
      }
      kept_old_name_.clear();
      if (errno != EEXIST) break;  // no second name: no way back either
    }
  }
  if (renameat(directory_, temporary_name_.c_str(), directory_,
               base_name_.c_str()) < 0) {
    ThrowErrno(errno);
  }
  temporary_name_.clear();
  // The rename is on disk only once the directory is.
  try {
    Sync(directory_);
  } catch (...) {
    PutOldBack();
    throw;
  }
}

void ReplacementFile::PutOldBack() {
  if (!old_exists_) {
    unlinkat(directory_, base_name_.c_str(), 0);
  } else if (!kept_old_name_.empty() &&
             renameat(directory_, kept_old_name_.c_str(), directory_,
                      base_name_.c_str()) == 0) {
    kept_old_name_.clear();
  }
  fsync(directory_);
}

void ReplacementFile::Discard() {
  if (file_ >= 0) {
    close(file_);
    file_ = -1;
  }
  for (std::string* name : {&temporary_name_, &kept_old_name_}) {
    if (!name->empty()) {
      unlinkat(directory_, name->c_str(), 0);
      name->clear();
    }
  }
  if (directory_ >= 0) {
    close(directory_);
    directory_ = -1;
  }
}

}  // namespace console
