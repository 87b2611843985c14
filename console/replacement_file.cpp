#include "console/replacement_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <memory>

#include "console/console_errors.h"
#include "console/write_all.h"

namespace console {

namespace {

// A name drawn at random is taken only by a collision of 64 bits, so a few
// draws are plenty; running out of them means something is badly wrong.
constexpr int kNameDraws = 8;
constexpr std::size_t kRandomDigits = 16;

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The directory or the rename is refused to this user, as opposed to failing.
bool IsRefusal(int error) { return error == EACCES || error == EPERM; }

// ".NAME.TAG-new." and the like: what precedes the process ID. Built by
// appending: GCC 12 warns wrongly (-Wrestrict, its bug 105329) about a short
// literal added before a string.
std::string OwnNamePrefix(const std::string& name, const std::string& tag,
                          const char* kind) {
  std::string own(1, '.');
  own += name;
  own += '.';
  own += tag;
  own += '-';
  own += kind;
  own += '.';
  return own;
}

bool IsHexDigits(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Whether `name` is one of this program's names for `file`, left by a run
// that has ended: a run that is still going keeps its own. Names without the
// random part are those of earlier versions.
bool IsLeftover(std::string_view name, const std::string& file,
                const std::string& tag) {
  for (const char* kind : {"new", "old"}) {
    const std::string prefix = OwnNamePrefix(file, tag, kind);
    if (!name.starts_with(prefix)) continue;
    std::string_view process = name.substr(prefix.size());
    if (const auto dot = process.find('.'); dot != std::string_view::npos) {
      const std::string_view random = process.substr(dot + 1);
      if (random.size() != kRandomDigits || !IsHexDigits(random)) return false;
      process = process.substr(0, dot);
    }
    pid_t pid = 0;
    const auto [end, error] =
        std::from_chars(process.data(), process.data() + process.size(), pid);
    if (process.empty() || error != std::errc() ||
        end != process.data() + process.size() || pid <= 0) {
      return false;
    }
    return pid == getpid() || (kill(pid, 0) < 0 && errno == ESRCH);
  }
  return false;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& path, const std::string& tag,
                                 FileMode mode)
    : context_("cannot rewrite " + path), tag_(tag) {
  target_ = ResolvePath(path, context_);
  if (target_.file && S_ISDIR(target_.file->st_mode)) {
    throw PosixError<FileError>(context_, EISDIR);
  }
  if (target_.file && !S_ISREG(target_.file->st_mode)) {
    throw FileError(context_ + ": not a regular file");
  }

  readable_directory_.Reset(
      openat(target_.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable_directory_.valid() && errno != EACCES) {
    throw PosixError<FileError>(context_, errno);
  }

  RemoveLeftovers();
  if (target_.file && RenameWillBeRefused()) {
    in_place_.emplace(target_.directory, target_.name, *target_.file, context_,
                      "in a sticky directory only its owner may replace another "
                      "user's file");
  } else if (CreateNewFile()) {
    SetOwnerAndMode(mode);
  } else {
    in_place_.emplace(target_.directory, target_.name, *target_.file, context_,
                      "its directory takes no new file from this user");
  }
}

ReplacementFile::OwnNames::~OwnNames() {
  const bool removed_new = !new_file.empty() && owner.Remove(new_file);
  const bool removed_old = !old_file.empty() && owner.Remove(old_file);
  if (removed_new || removed_old) owner.SyncDirectoryIfPossible();
}

std::string ReplacementFile::FreshName(const char* kind) const {
  unsigned char random[kRandomDigits / 2];
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PosixError<FileError>(context_, errno);
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name = OwnNamePrefix(target_.name, tag_, kind);
  name += std::to_string(getpid());
  name += '.';
  for (const unsigned char byte : random) {
    name += kDigits[byte >> 4];
    name += kDigits[byte & 0xf];
  }
  return name;
}

void ReplacementFile::RemoveLeftovers() {
  // Found by reading the directory; one that cannot be read keeps them until
  // a rewrite in a readable one.
  if (!readable_directory_.valid()) return;
  UniqueFd listing(dup(readable_directory_.get()));
  DIR* directory = listing.valid() ? fdopendir(listing.get()) : nullptr;
  if (directory == nullptr) throw PosixError<FileError>(context_, errno);
  listing.Release();
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(directory, closedir);
  rewinddir(directory);
  bool removed = false;
  while (const dirent* entry = readdir(directory)) {
    const std::string name = entry->d_name;
    if (!IsLeftover(name, target_.name, tag_)) continue;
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
  if (fstat(target_.directory.get(), &directory) < 0) {
    throw PosixError<FileError>(context_, errno);
  }
  const uid_t me = geteuid();
  return (directory.st_mode & S_ISVTX) != 0 && me != 0 &&
         target_.file->st_uid != me && directory.st_uid != me;
}

bool ReplacementFile::CreateNewFile() {
  for (int draw = 0; draw < kNameDraws; ++draw) {
    std::string name = FreshName("new");
    new_file_.Reset(openat(target_.directory.get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600));
    if (new_file_.valid()) {
      own_names_.new_file = std::move(name);
      return true;
    }
    if (errno == EEXIST) continue;
    if (target_.file && IsRefusal(errno)) return false;
    break;
  }
  throw PosixError<FileError>(context_, errno);
}

void ReplacementFile::SetOwnerAndMode(FileMode mode) {
  mode_t bits = mode.new_file.value_or(0666 & ~CurrentUmask());
  if (target_.file) {
    bits = target_.file->st_mode & 07777 & ~mode.cleared_from_old;
    if (fchown(new_file_.get(), target_.file->st_uid, target_.file->st_gid) < 0 &&
        fchown(new_file_.get(), static_cast<uid_t>(-1), target_.file->st_gid) < 0) {
      // Setting the owner is for root alone and the group for its members;
      // where neither is allowed the new file stays the process's own.
    }
  }
  if (fchmod(new_file_.get(), bits) < 0) throw PosixError<FileError>(context_, errno);
}

void ReplacementFile::Write(std::string_view bytes) {
  if (new_file_.valid() && !WriteAll(new_file_.get(), bytes)) {
    throw PosixError<FileError>(context_, errno);
  }
  written_.append(bytes);
}

void ReplacementFile::Commit() {
  if (in_place_) {
    in_place_->Replace(written_);
  } else {
    CommitNewFile();
  }
}

void ReplacementFile::CommitNewFile() {
  // The data must be on disk before the name points at it, or a crash after
  // the rename could leave an empty list.
  if (!SyncToDisk(new_file_.get()) || new_file_.Close() < 0) {
    throw PosixError<FileError>(context_, errno);
  }
  KeepOldUnderSecondName();
  if (!RenameNewOverOld()) {
    if (Remove(own_names_.new_file)) own_names_.new_file.clear();
    if (!own_names_.old_file.empty() && Remove(own_names_.old_file)) {
      own_names_.old_file.clear();
    }
    in_place_.emplace(target_.directory, target_.name, *target_.file, context_,
                      "its directory refused the rename");
    in_place_->Replace(written_);
    return;
  }
  // The rename is on disk only once the directory is.
  try {
    SyncDirectory();
  } catch (const FileError&) {
    PutOldBack();
    throw;
  }
  if (!own_names_.old_file.empty() && Remove(own_names_.old_file)) {
    own_names_.old_file.clear();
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
  for (int draw = 0; draw < kNameDraws; ++draw) {
    std::string name = FreshName("old");
    if (linkat(target_.directory.get(), target_.name.c_str(),
               target_.directory.get(), name.c_str(), 0) == 0) {
      own_names_.old_file = std::move(name);
      return;
    }
    if (errno != EEXIST) return;
  }
}

bool ReplacementFile::RenameNewOverOld() {
  if (renameat(target_.directory.get(), own_names_.new_file.c_str(),
               target_.directory.get(), target_.name.c_str()) == 0) {
    own_names_.new_file.clear();
    return true;
  }
  if (target_.file && IsRefusal(errno)) return false;
  throw PosixError<FileError>(context_, errno);
}

void ReplacementFile::PutOldBack() {
  if (!target_.file) {
    Remove(target_.name);
  } else if (!own_names_.old_file.empty() &&
             renameat(target_.directory.get(), own_names_.old_file.c_str(),
                      target_.directory.get(), target_.name.c_str()) == 0) {
    own_names_.old_file.clear();
  }
  SyncDirectoryIfPossible();
}

bool ReplacementFile::Remove(const std::string& name) const {
  return unlinkat(target_.directory.get(), name.c_str(), 0) == 0;
}

void ReplacementFile::SyncDirectory() const {
  // A directory that cannot be read cannot be synced: its entries reach the
  // disk when the file system next writes them back.
  if (readable_directory_.valid() && !SyncToDisk(readable_directory_.get())) {
    throw PosixError<FileError>(context_, errno);
  }
}

void ReplacementFile::SyncDirectoryIfPossible() const noexcept {
  if (readable_directory_.valid()) fsync(readable_directory_.get());
}

}  // namespace console
