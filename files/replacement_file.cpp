#include "files/replacement_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/hint.h"
#include "base/printable.h"
#include "base/retry.h"
#include "base/write_all.h"
#include "files/existing_file.h"

namespace files {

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

}  // namespace

// Built by appending: GCC 12 warns wrongly (-Wrestrict, its bug 105329)
// about a short literal added before a string.
std::string RewriteName(const std::string& file, const std::string& tag, const char* kind,
                        std::string_view random) {
  std::string name(1, '.');
  name += file;
  name += '.';
  name += tag;
  name += '-';
  name += kind;
  name += '.';
  name += random;
  return name;
}

namespace {

bool IsHexDigits(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Which of this program's names for `file` `name` is, if any.
const char* KindOfOwnName(std::string_view name, const std::string& file,
                          const std::string& tag) {
  for (const char* kind : {"new", "old"}) {
    const std::string prefix = RewriteName(file, tag, kind, "");
    if (!name.starts_with(prefix)) continue;
    const std::string_view random = name.substr(prefix.size());
    if (random.size() == kRandomDigits && IsHexDigits(random)) return kind;
  }
  return nullptr;
}

// Marks the file open on `fd` as a live rewrite's own until the descriptor
// is closed; false, with errno set, where that fails.
bool Lock(int fd, short type) {
  struct flock whole = {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return base::RetryOnInterrupt([&] { return fcntl(fd, F_OFD_SETLK, &whole); }) == 0;
}

// Whether `name` in `directory`, a regular file whose status is `status`,
// is one that no live rewrite holds: what a crashed one left. Where that
// cannot be known, it is not.
bool IsAbandoned(const base::UniqueFd& directory, const std::string& name,
                 const struct stat& status) {
  // The lock can be asked about on a descriptor open either way; the new
  // file took the old one's bits, which may allow only one.
  base::UniqueFd file(openat(directory.get(), name.c_str(), O_RDONLY | kOpenExisting));
  if (!file.valid() && errno == EACCES) {
    file.Reset(openat(directory.get(), name.c_str(), O_WRONLY | kOpenExisting));
  }
  struct stat opened;
  if (!file.valid() || fstat(file.get(), &opened) < 0 || !SameFile(opened, status)) {
    return false;
  }
  // Only a write lock marks a live rewrite: anyone who may read the file
  // could hold a read lock on it.
  struct flock probe = {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  return base::RetryOnInterrupt([&] { return fcntl(file.get(), F_OFD_GETLK, &probe); }) == 0 &&
         probe.l_type == F_UNLCK;
}

// What crashed rewrites of `target` left in its directory, read through
// `readable`: the names of this user's own that no live rewrite holds. The
// "old" ones keep an old file; the first of them takes the file's name back
// where the file lost it.
struct Leftovers {
  // This user's, which are this user's to mend.
  std::vector<std::string> old_names;
  std::vector<std::string> new_names;
  // Old files that crashed rewrites of other users left, which are not.
  std::vector<std::string> others_old_names;
};

Leftovers FindLeftovers(const ResolvedPath& target, const base::UniqueFd& readable,
                        const std::string& tag, const std::string& context) {
  Leftovers found;
  // Found by reading the directory; one that cannot be read keeps them until
  // a rewrite in a readable one.
  if (!readable.valid()) return found;
  base::UniqueFd listing(dup(readable.get()));
  DIR* directory = listing.valid() ? fdopendir(listing.get()) : nullptr;
  if (directory == nullptr) throw base::PosixError<base::FileError>(context, errno);
  listing.Release();
  const std::unique_ptr<DIR, int (*)(DIR*)> closing(directory, closedir);
  rewinddir(directory);
  for (;;) {
    // readdir tells its end from its failure only by errno, which the
    // calls made for the name before may have set.
    errno = 0;
    const dirent* entry = readdir(directory);
    if (entry == nullptr && errno != 0) throw base::PosixError<base::FileError>(context, errno);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    const char* kind = KindOfOwnName(name, target.name, tag);
    // Only what this program could have left, and what this user's runs
    // left is theirs to remove. Another user's old file is only named, as
    // what this user must not make a new file in the place of, whether or
    // not it can be opened to see that no rewrite holds it; root, who can,
    // puts back one that none holds (below).
    if (kind == nullptr) continue;
    struct stat status;
    if (fstatat(target.directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) < 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    const bool old = std::string_view(kind) == "old";
    if (status.st_uid == geteuid()) {
      if (IsAbandoned(target.directory, name, status)) {
        (old ? found.old_names : found.new_names).push_back(name);
      }
    } else if (old && (geteuid() != 0 || IsAbandoned(target.directory, name, status))) {
      found.others_old_names.push_back(name);
    }
  }
  return found;
}

// Another user's old file that root puts back, where the file lost its name
// and root left nothing of its own to put back: it is still the file. It is
// never removed.
std::optional<std::string> OthersOldFileRootPutsBack(const ResolvedPath& target,
                                                     const Leftovers& found) {
  if (target.file || geteuid() != 0 || !found.old_names.empty() ||
      found.others_old_names.empty()) {
    return std::nullopt;
  }
  return found.others_old_names.front();
}

// Mends what crashed rewrites of `target` left in its directory, read
// through `readable`: the old file put back where it lost its name, every
// other leftover removed, and that made durable. Gives whether the old file
// was put back.
bool MendLeftovers(const ResolvedPath& target, const base::UniqueFd& readable,
                   const std::string& tag, const std::string& context) {
  const Leftovers found = FindLeftovers(target, readable, tag, context);
  bool restored = false;
  bool changed = false;
  for (const std::string& name : found.old_names) {
    // A crash in the middle of a rename that is not atomic can leave the
    // old file under its second name alone: it is still the list.
    if (!target.file && !restored &&
        renameat(target.directory.get(), name.c_str(), target.directory.get(),
                 target.name.c_str()) == 0) {
      restored = changed = true;
      continue;
    }
    changed = unlinkat(target.directory.get(), name.c_str(), 0) == 0 || changed;
  }
  if (const auto others = OthersOldFileRootPutsBack(target, found); others && !restored &&
      renameat(target.directory.get(), others->c_str(), target.directory.get(),
               target.name.c_str()) == 0) {
    restored = changed = true;
  }
  for (const std::string& name : found.new_names) {
    changed = unlinkat(target.directory.get(), name.c_str(), 0) == 0 || changed;
  }
  // Synced, so that an erased list cannot come back after a power cut, nor
  // a restored one be lost again.
  if (changed && !base::SyncToDisk(readable.get()))
    throw base::PosixError<base::FileError>(context, errno);
  return restored;
}

// The directory that holds `target`, opened so that it can be read and
// synced; not opened where it may only be searched.
base::UniqueFd OpenReadable(const ResolvedPath& target, const std::string& context) {
  base::UniqueFd readable(openat(target.directory.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.valid() && errno != EACCES) throw base::PosixError<base::FileError>(context, errno);
  return readable;
}

}  // namespace

MendForecast ForeseeMend(const std::string& path, const std::string& tag,
                         const std::string& context) {
  MendForecast forecast;
  forecast.target = ResolvePath(path, context);
  ResolvedPath& target = forecast.target;
  const base::UniqueFd readable = OpenReadable(target, context);
  const Leftovers found = FindLeftovers(target, readable, tag, context);
  if (!found.old_names.empty()) {
    forecast.old_left_behind = found.old_names.front();
  } else if (!found.others_old_names.empty()) {
    forecast.old_left_behind = found.others_old_names.front();
  }
  // A leftover is removed only where this user may remove names here.
  const bool removable = readable.valid() &&
                         faccessat(target.directory.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
  if (!removable) return forecast;
  const auto put_back = [&](const std::string& name) {
    forecast.put_back_from = name;
    struct stat status;
    if (fstatat(target.directory.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) < 0) {
      throw base::PosixError<base::FileError>(context, errno);
    }
    target.file = status;
  };
  std::vector<std::string> removed = found.new_names;
  for (const std::string& name : found.old_names) {
    if (!target.file && !forecast.put_back_from) {
      put_back(name);
      continue;
    }
    removed.push_back(name);
  }
  if (const auto others = OthersOldFileRootPutsBack(target, found)) put_back(*others);
  // The file keeps a name for each of its names that is not removed.
  for (const std::string& name : removed) {
    struct stat status;
    if (target.file && fstatat(target.directory.get(), name.c_str(), &status,
                               AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(status, *target.file) && target.file->st_nlink > 1) {
      --target.file->st_nlink;
    }
  }
  forecast.mends = forecast.put_back_from.has_value() || !removed.empty();
  return forecast;
}

std::string LeftAside(const std::string& path, const std::string& program,
                      const std::string& left_behind) {
  const std::string directory = path.substr(0, path.rfind('/') + 1);
  return "a crash of " + program + " left " + path + " aside" +
         base::Hint(base::Person(0, "root"), "put it back",
                    "mv -- " + base::ShellWord(directory + left_behind) + " " +
                        base::ShellWord(path));
}

MendForecast AsItStands(const std::string& path, const std::string& context) {
  MendForecast forecast;
  forecast.target = ResolvePath(path, context);
  return forecast;
}

void MendInterruptedRewrites(const std::string& path, const std::string& tag) {
  const std::string context = "cannot read " + path;
  const ResolvedPath target = ResolvePath(path, context);
  MendLeftovers(target, OpenReadable(target, context), tag, context);
}

ReplacementFile::ReplacementFile(const std::string& path, const std::string& tag,
                                 FileMode mode)
    : context_("cannot rewrite " + path), tag_(tag) {
  target_ = ResolvePath(path, context_);
  readable_directory_ = OpenReadable(target_, context_);
  if (MendLeftovers(target_, readable_directory_, tag_, context_)) {
    struct stat restored;
    if (fstatat(target_.directory.get(), target_.name.c_str(), &restored,
                AT_SYMLINK_NOFOLLOW) < 0) {
      throw base::PosixError<base::FileError>(context_, errno);
    }
    target_.file = restored;
  }
  if (target_.file) RequireRegularFile(*target_.file, context_);
  // There is nothing to rewrite: the file is made.
  if (!target_.file) context_ = "cannot write " + path;

  if (target_.file && RenameWillBeRefused()) {
    in_place_.emplace(target_.directory, target_.name, *target_.file, context_);
  } else if (CreateNewFile()) {
    SetOwnerAndMode(mode);
  } else {
    in_place_.emplace(target_.directory, target_.name, *target_.file, context_);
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
    const ssize_t n =
        base::RetryOnInterrupt([&] { return getrandom(random + got, sizeof random - got, 0); });
    if (n < 0) throw base::PosixError<base::FileError>(context_, errno);
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string digits;
  for (const unsigned char byte : random) {
    digits += kDigits[byte >> 4];
    digits += kDigits[byte & 0xf];
  }
  return RewriteName(target_.name, tag_, kind, digits);
}

namespace {

// The status of the directory that holds `target`.
struct stat DirectoryStatus(const ResolvedPath& target, const std::string& context) {
  struct stat directory;
  if (fstat(target.directory.get(), &directory) < 0) {
    throw base::PosixError<base::FileError>(context, errno);
  }
  return directory;
}

// In a sticky directory (mode 1777, like /tmp) only the file's owner, the
// directory's or root may replace a file; a second name for the old file
// could then not be removed either.
bool StickyDirectoryRefusesRename(const struct stat& directory, const struct stat& file) {
  const uid_t me = geteuid();
  return (directory.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me &&
         directory.st_uid != me;
}

// Throws FileError where the file size limit (ulimit -f) is below `bytes`:
// the write would fail, and SIGXFSZ come with it.
void RequireRoomUnderTheSizeLimit(std::size_t bytes, const std::string& context) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) < 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= bytes) {
    return;
  }
  throw base::FileError(
      context + ": it writes " + std::to_string(bytes) + " bytes, over the file size limit of " +
      std::to_string(limit.rlim_cur) +
      (limit.rlim_max == RLIM_INFINITY
           ? base::Hint("you", "lift the limit in your shell", "ulimit -f unlimited")
           : ""));
}

// Throws FileError where the file is immutable or append-only (chattr +i,
// +a): neither a rename over it nor a rewrite in place can change it, even
// for root. A file system that keeps no such flags, or a file this user may
// not open, says nothing here.
void RequireChangeable(const ResolvedPath& target, const std::string& context) {
  const base::UniqueFd file(openat(target.directory.get(), target.name.c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  int flags = 0;
  if (!file.valid() || ioctl(file.get(), FS_IOC_GETFLAGS, &flags) < 0) return;
  const char* flag = (flags & FS_IMMUTABLE_FL) != 0 ? "i"
                     : (flags & FS_APPEND_FL) != 0  ? "a"
                                                    : nullptr;
  if (flag == nullptr) return;
  throw base::FileError(context + ": it is " + (*flag == 'i' ? "immutable" : "append-only") +
                        " (chattr +" + flag + ")" +
                        base::Hint(base::Person(0, "root"), "make it changeable",
                                   std::string("chattr -") + flag + " " +
                                       base::ShellWord(target.name)));
}

// Throws FileError where the file is the root of a mount (mount --bind):
// nothing can be renamed over it. A kernel that cannot tell says nothing.
void RequireNoMountPoint(const ResolvedPath& target, const std::string& context) {
  struct statx status;
  if (statx(target.directory.get(), target.name.c_str(), AT_SYMLINK_NOFOLLOW, 0, &status) < 0 ||
      (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
      (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0) {
    return;
  }
  throw base::FileError(context + ": a file is mounted on it" +
                        base::Hint(base::Person(0, "root"), "unmount it",
                                   "umount " + base::ShellWord(target.name)));
}

}  // namespace

void CheckSurelyReplaceable(const ResolvedPath& target, const std::string& context,
                            std::size_t bytes) {
  if (target.file) RequireRegularFile(*target.file, context);
  // A removed directory, the working one of a shell say, takes no new name.
  if (DirectoryStatus(target, context).st_nlink == 0) {
    throw base::PosixError<base::FileError>(context, ENOENT);
  }
  const bool file_writable =
      target.file &&
      faccessat(target.directory.get(), target.name.c_str(), W_OK, AT_EACCESS) == 0;
  if (!file_writable &&
      faccessat(target.directory.get(), ".", W_OK | X_OK, AT_EACCESS) < 0) {
    throw base::PosixError<base::FileError>(context, errno);
  }
  if (const auto why = WhyInPlace(target, context)) {
    if (!file_writable) {
      throw base::PosixError<base::FileError>(context, EACCES);
    }
    RequireOneName(*target.file, target.name, context);
  } else if (target.file) {
    RequireNoMountPoint(target, context);
  }
  if (target.file) RequireChangeable(target, context);
  RequireRoomUnderTheSizeLimit(bytes, context);
}

std::optional<std::string> WhyInPlace(const ResolvedPath& target, const std::string& context) {
  if (!target.file) return std::nullopt;
  if (StickyDirectoryRefusesRename(DirectoryStatus(target, context), *target.file)) {
    return kStickyRefusesRename;
  }
  if (faccessat(target.directory.get(), ".", W_OK | X_OK, AT_EACCESS) < 0) return kTakesNoNewFile;
  return std::nullopt;
}

bool ReplacementFile::RenameWillBeRefused() const {
  return StickyDirectoryRefusesRename(DirectoryStatus(target_, context_), *target_.file);
}

bool ReplacementFile::CreateNewFile() {
  // Nameless until it is whole: it gets its name only once it is locked, so
  // that no other run can take it for a leftover at any moment of its life.
  new_file_.Reset(openat(target_.directory.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (new_file_.valid()) {
    if (!Lock(new_file_.get(), F_WRLCK)) throw base::PosixError<base::FileError>(context_, errno);
    return true;
  }
  if (target_.file && IsRefusal(errno)) return false;
  // A file system that makes no nameless files (NFS, say) says EOPNOTSUPP,
  // and a removed directory EPERM: a file made the usual way either serves
  // or fails for the reason that the user should hear.
  return CreateNamedNewFile();
}

bool ReplacementFile::CreateNamedNewFile() {
  for (int draw = 0; draw < kNameDraws; ++draw) {
    std::string name = FreshName("new");
    new_file_.Reset(openat(target_.directory.get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (new_file_.valid()) {
      own_names_.new_file = std::move(name);
      // Before anything is written: a name without the lock is a leftover
      // to the next run, which may remove it before the lock is taken. Then
      // the name is gone, and another is drawn.
      if (!Lock(new_file_.get(), F_WRLCK)) throw base::PosixError<base::FileError>(context_, errno);
      if (IsNamed(new_file_, own_names_.new_file)) return true;
      own_names_.new_file.clear();
      continue;
    }
    if (errno == EEXIST) continue;
    if (target_.file && IsRefusal(errno)) return false;
    break;
  }
  throw base::PosixError<base::FileError>(context_, errno);
}

bool ReplacementFile::IsNamed(const base::UniqueFd& file, const std::string& name) const {
  struct stat opened;
  struct stat named;
  if (fstat(file.get(), &opened) < 0) throw base::PosixError<base::FileError>(context_, errno);
  if (fstatat(target_.directory.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) < 0) {
    if (errno == ENOENT) return false;
    throw base::PosixError<base::FileError>(context_, errno);
  }
  return SameFile(named, opened);
}

void ReplacementFile::NameNewFile() {
  if (!own_names_.new_file.empty()) return;
  // Through /proc, the way that needs no privilege; where /proc is not
  // mounted, by the descriptor itself, which the kernel may keep to root.
  const std::string self = "/proc/self/fd/" + std::to_string(new_file_.get());
  for (int draw = 0; draw < kNameDraws; ++draw) {
    std::string name = FreshName("new");
    int linked = linkat(AT_FDCWD, self.c_str(), target_.directory.get(), name.c_str(),
                        AT_SYMLINK_FOLLOW);
    if (linked < 0 && errno == ENOENT) {
      linked = linkat(new_file_.get(), "", target_.directory.get(), name.c_str(), AT_EMPTY_PATH);
    }
    if (linked == 0) {
      own_names_.new_file = std::move(name);
      return;
    }
    if (errno != EEXIST) throw base::PosixError<base::FileError>(context_, errno);
  }
  throw base::PosixError<base::FileError>(context_, EEXIST);
}

void ReplacementFile::SetOwnerAndMode(FileMode mode) {
  // Read and write bits alone: a list is data, and whoever could run or
  // set-ID a file of their own made into the runner's must not get one.
  constexpr mode_t kDataBits = 0666;
  mode_t bits = mode.new_file.value_or(0666 & ~CurrentUmask()) & kDataBits;
  // A set-group-ID directory gives its group to the files made in it.
  if (mode.new_file_shared && (DirectoryStatus(target_, context_).st_mode & S_ISGID) != 0) {
    bits = *mode.new_file_shared & kDataBits;
  }
  if (target_.file && !mode.old_disowned) {
    bits = target_.file->st_mode & kDataBits & ~mode.cleared_from_old;
    if (fchown(new_file_.get(), target_.file->st_uid, target_.file->st_gid) < 0 &&
        fchown(new_file_.get(), static_cast<uid_t>(-1), target_.file->st_gid) < 0) {
      // Setting the owner is for root alone and the group for its members;
      // where neither is allowed the new file stays the process's own.
    }
  }
  if (fchmod(new_file_.get(), bits) < 0) throw base::PosixError<base::FileError>(context_, errno);
}

void ReplacementFile::Write(std::string_view bytes) { written_.append(bytes); }

void ReplacementFile::Commit() {
  if (in_place_) {
    in_place_->Replace(written_);
  } else {
    CommitNewFile();
  }
}

void ReplacementFile::CommitNewFile() {
  // The whole file in one write, however many writes made it: a loop only
  // where the kernel takes less than all.
  if (!base::WriteAll(new_file_.get(), written_))
    throw base::PosixError<base::FileError>(context_, errno);
  // The data must be on disk before the name points at it, or a crash after
  // the rename could leave an empty list. The file stays open, holding its
  // lock, until the rewrite is over.
  if (!base::SyncToDisk(new_file_.get())) throw base::PosixError<base::FileError>(context_, errno);
  NameNewFile();
  KeepOldUnderSecondName();
  if (!RenameNewOverOld()) {
    if (Remove(own_names_.new_file)) own_names_.new_file.clear();
    if (!own_names_.old_file.empty() && Remove(own_names_.old_file)) {
      own_names_.old_file.clear();
    }
    // Its directory refused the rename.
    in_place_.emplace(target_.directory, target_.name, *target_.file, context_);
    in_place_->Replace(written_);
    return;
  }
  // The rename is on disk only once the directory is.
  try {
    SyncDirectory();
  } catch (const base::FileError&) {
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
  old_file_lock_.Reset();
}

void ReplacementFile::KeepOldUnderSecondName() {
  // The second name (a hard link) keeps the old file, so that it can be put
  // back should the directory fail to reach the disk with the new one in its
  // place. Without it there is no way back, but the rewrite still goes on.
  if (!target_.file) return;
  // The old file is locked first, so that its second name is never one
  // without a lock; where it cannot be, there is no second name. A write
  // lock, which only those who may write the file can take: a read lock of
  // anyone's would otherwise keep a leftover alive.
  old_file_lock_.Reset(openat(target_.directory.get(), target_.name.c_str(),
                              O_WRONLY | kOpenExisting));
  struct stat opened;
  if (!old_file_lock_.valid() || fstat(old_file_lock_.get(), &opened) < 0 ||
      !SameFile(opened, *target_.file) || !Lock(old_file_lock_.get(), F_WRLCK)) {
    old_file_lock_.Reset();
    return;
  }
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
  throw base::PosixError<base::FileError>(context_, errno);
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
  if (readable_directory_.valid()) {
    if (!base::SyncToDisk(readable_directory_.get()))
      throw base::PosixError<base::FileError>(context_, errno);
    return;
  }
  // A directory that may be searched but not read cannot be opened to be
  // synced, and an O_PATH descriptor syncs nothing; syncing its whole file
  // system, through a file in it, puts its entries on disk too.
  if (base::RetryOnInterrupt([&] { return syncfs(new_file_.get()); }) < 0) {
    throw base::PosixError<base::FileError>(context_, errno);
  }
}

void ReplacementFile::SyncDirectoryIfPossible() const noexcept {
  try {
    SyncDirectory();
  } catch (...) {
    // Nothing depends on it (see the declaration), nor on the memory that
    // saying why it failed would take.
  }
}

}  // namespace files
