#include "console/replacement_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <memory>

#include "console/console_errors.h"
#include "console/write_all.h"

namespace console {

namespace {

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The directory or the rename is refused to this user, as opposed to failing.
bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

// ".NAME.score-reset-new" and the like, without the process ID. Built by
// appending: GCC 12 warns wrongly (-Wrestrict, its bug 105329) about a short
// literal added before a string.
std::string OwnNamePrefix(const std::string& name, const char* kind) {
  std::string own(1, '.');
  own += name;
  own += ".score-reset-";
  own += kind;
  return own;
}

// Whether `name` is one of this program's names for `file`, left by a run
// that has ended: a run that is still going keeps its own.
bool IsLeftover(const std::string& name, const std::string& file) {
  for (const std::string& prefix : {OwnNamePrefix(file, "new"), OwnNamePrefix(file, "old")}) {
    if (!name.starts_with(prefix) || name.size() <= prefix.size() ||
        name[prefix.size()] != '.') {
      continue;
    }
    const std::string process = name.substr(prefix.size() + 1);
    pid_t pid = 0;
    const auto [end, error] =
        std::from_chars(process.data(), process.data() + process.size(), pid);
    if (error != std::errc() || end != process.data() + process.size()) return false;
    return pid == getpid() || (kill(pid, 0) < 0 && errno == ESRCH);
  }
  return false;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path, FileMode mode)
    : path_(path) {
  try {
    target_ = ResolvePath(path);
  } catch (const FileError& error) {
    Fail(error.what());
  }
  const std::string process = std::to_string(getpid());
  new_name_ = OwnNamePrefix(target_.name, "new") + '.' + process;
  old_name_ = OwnNamePrefix(target_.name, "old") + '.' + process;
  if (target_.file && S_ISDIR(target_.file->st_mode)) Fail(EISDIR);
  if (target_.file && !S_ISREG(target_.file->st_mode)) Fail("not a regular file");

  readable_directory_.Reset(
      openat(target_.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable_directory_.valid() && errno != EACCES) Fail(errno);

  RemoveLeftovers();
  if (target_.file && RenameWillBeRefused()) {
    OpenInPlace();
  } else if (CreateNewFile()) {
    SetOwnerAndMode(mode);
  } else {
    OpenInPlace();
  }
}

ReplacementFile::OwnNames::~OwnNames() {
  const bool removed_new = new_file && owner.Remove(owner.new_name_);
  const bool removed_old = old_file && owner.Remove(owner.old_name_);
  if (removed_new || removed_old) owner.SyncDirectoryIfPossible();
}

void ReplacementFile::Fail(int error) const { Fail(strerror(error)); }

void ReplacementFile::Fail(const std::string& reason) const {
  throw FileError("cannot rewrite " + path_ + ": " + reason);
}

void ReplacementFile::RemoveLeftovers() {
  // Found by reading the directory; one that cannot be read keeps them until
  // a rewrite in a readable one.
  if (!readable_directory_.valid()) return;
  UniqueFd listing(dup(readable_directory_.get()));
  DIR* directory = listing.valid() ? fdopendir(listing.get()) : nullptr;
  if (directory == nullptr) Fail(errno);
  listing.Release();
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(directory, closedir);
  rewinddir(directory);
  bool removed = false;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (!IsLeftover(name, target_.name)) continue;
    struct stat status;
    if (fstatat(target_.directory.get(), name.c_str(), &status,
                AT_SYMLINK_NOFOLLOW) < 0) {
      continue;
    }
    // Only what this program could have left: anything else is not ours to
    // remove.
    if (S_ISREG(status.st_mode) && status.st_uid == geteuid()) {
      removed = Remove(name) || removed;
    }
  }
  // Synced, so that an erased list cannot come back after a power cut.
  if (removed) SyncDirectory();
}

bool ReplacementFile::RenameWillBeRefused() const {
  // In a sticky directory (mode 1777, like /tmp) only the file's owner, the
  // directory's or root may replace a file; a second name for the old file
  // could then not be removed either.
  struct stat directory;
  if (fstat(target_.directory.get(), &directory) < 0) Fail(errno);
  const uid_t me = geteuid();
  return (directory.st_mode & S_ISVTX) != 0 && me != 0 &&
         target_.file->st_uid != me && directory.st_uid != me;
}

bool ReplacementFile::CreateNewFile() {
  file_.Reset(openat(target_.directory.get(), new_name_.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file_.valid()) {
    own_names_.new_file = true;
    return true;
  }
  // Refused, or a name of ours held by a file that is not: in place, then.
  if (target_.file && (IsRefusal(errno) || errno == EEXIST)) return false;
  Fail(errno);
}

void ReplacementFile::SetOwnerAndMode(FileMode mode) {
  mode_t bits = mode.new_file.value_or(0666 & ~CurrentUmask());
  if (target_.file) {
    bits = target_.file->st_mode & 07777 & ~mode.cleared_from_old;
    if (fchown(file_.get(), target_.file->st_uid, target_.file->st_gid) < 0 &&
        fchown(file_.get(), static_cast<uid_t>(-1), target_.file->st_gid) < 0) {
      // Setting the owner is for root alone and the group for its members;
      // where neither is allowed the new file stays the process's own.
    }
  }
  if (fchmod(file_.get(), bits) < 0) Fail(errno);
}

void ReplacementFile::OpenInPlace() {
  in_place_ = true;
  // Not following a link, not waiting on a FIFO or a device: and then only
  // the very file that was examined is written.
  file_.Reset(openat(target_.directory.get(), target_.name.c_str(),
                     O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file_.valid()) Fail(errno);
  struct stat opened;
  if (fstat(file_.get(), &opened) < 0) Fail(errno);
  if (!S_ISREG(opened.st_mode) || opened.st_dev != target_.file->st_dev ||
      opened.st_ino != target_.file->st_ino) {
    Fail("it was replaced by another file while being rewritten");
  }
}

void ReplacementFile::Write(std::string_view bytes) {
  if (!WriteAll(file_.get(), bytes)) Fail(errno);
  written_.append(bytes);
}

void ReplacementFile::Commit() {
  if (in_place_) {
    CommitInPlace();
  } else {
    CommitNewFile();
  }
}

void ReplacementFile::CommitInPlace() {
  while (ftruncate(file_.get(), static_cast<off_t>(written_.size())) < 0) {
    if (errno != EINTR) Fail(errno);
  }
  Sync(file_.get());
  if (file_.Close() < 0) Fail(errno);
}

void ReplacementFile::CommitNewFile() {
  // The data must be on disk before the name points at it, or a crash after
  // the rename could leave an empty list.
  Sync(file_.get());
  if (file_.Close() < 0) Fail(errno);
  KeepOldUnderSecondName();
  if (!RenameNewOverOld()) {
    // The directory refused the rename: the old file is rewritten in place.
    if (Remove(new_name_)) own_names_.new_file = false;
    if (own_names_.old_file && Remove(old_name_)) own_names_.old_file = false;
    OpenInPlace();
    if (!WriteAll(file_.get(), written_)) Fail(errno);
    CommitInPlace();
    return;
  }
  // The rename is on disk only once the directory is.
  try {
    SyncDirectory();
  } catch (const FileError&) {
    PutOldBack();
    throw;
  }
  if (own_names_.old_file && Remove(old_name_)) {
    own_names_.old_file = false;
    // So that the erased file cannot come back under its second name after
    // a power cut. The new file is in place and on disk already: a failure
    // here changes nothing of that.
    SyncDirectoryIfPossible();
  }
}

void ReplacementFile::KeepOldUnderSecondName() {
  // The second name (a hard link) keeps the old file, so that it can be put
  // back should the directory fail to reach the disk with the new one in its
  // place. Without it there is no way back, but the rewrite still goes on.
  if (!target_.file) return;
  own_names_.old_file = linkat(target_.directory.get(), target_.name.c_str(),
                            target_.directory.get(), old_name_.c_str(), 0) == 0;
}

bool ReplacementFile::RenameNewOverOld() {
  if (renameat(target_.directory.get(), new_name_.c_str(),
               target_.directory.get(), target_.name.c_str()) == 0) {
    own_names_.new_file = false;
    return true;
  }
  if (target_.file && IsRefusal(errno)) return false;
  Fail(errno);
}

void ReplacementFile::PutOldBack() {
  if (!target_.file) {
    Remove(target_.name);
  } else if (own_names_.old_file &&
             renameat(target_.directory.get(), old_name_.c_str(),
                      target_.directory.get(), target_.name.c_str()) == 0) {
    own_names_.old_file = false;
  }
  SyncDirectoryIfPossible();
}

bool ReplacementFile::Remove(const std::string& name) const {
  return unlinkat(target_.directory.get(), name.c_str(), 0) == 0;
}

void ReplacementFile::Sync(int fd) const {
  while (fsync(fd) < 0) {
    if (errno != EINTR) Fail(errno);
  }
}

void ReplacementFile::SyncDirectory() const {
  // A directory that cannot be read cannot be synced: its entries reach the
  // disk when the file system next writes them back.
  if (readable_directory_.valid()) Sync(readable_directory_.get());
}

void ReplacementFile::SyncDirectoryIfPossible() const noexcept {
  if (readable_directory_.valid()) fsync(readable_directory_.get());
}

}  // namespace console
