// Replaces a file's contents whole. What is written goes to a new file beside
// the old one, which takes the old one's place only once it is safely on
// disk, so that a crash at any moment leaves either the old contents or the
// new. Where the directory takes no new file, or refuses the rename (a sticky
// directory and another user's file), the file is rewritten in place instead.
//
// Two names in the directory are this class's own, for the moments of a
// rewrite, each ending in the process ID: ".NAME.score-reset-new.PID", the new
// contents before the rename, and ".NAME.score-reset-old.PID", a hard link that
// keeps the old file until the new one is on disk. Nothing else uses them, and
// two runs never share one. What a crash leaves under them is removed before
// the next rewrite, where it is a regular file of the user's own and its
// process has ended.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "console/resolved_path.h"
#include "console/unique_fd.h"

namespace console {

// The permission bits of the new file.
struct FileMode {
  // Where there was no old file: these bits, or 0666 less the umask.
  std::optional<mode_t> new_file;
  // Where there was: the old file's bits less these.
  mode_t cleared_from_old = 0;
};

class ReplacementFile {
 public:
  // A symbolic link is followed only when it is root's or the running
  // user's (ResolvePath). The new file keeps the old one's owner and group
  // where the process may set them. Throws FileError, "cannot rewrite PATH:
  // why".
  explicit ReplacementFile(const std::string& path, FileMode mode = {});
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Unless committed, the old file stays as it was; either way nothing of
  // this class's is left in the directory.

  void Write(std::string_view bytes);
  // Puts what was written in the old file's place, on disk.
  void Commit();

 private:
  [[noreturn]] void Fail(int error) const;
  [[noreturn]] void Fail(const std::string& reason) const;
  void RemoveLeftovers();
  bool RenameWillBeRefused() const;
  bool CreateNewFile();
  void SetOwnerAndMode(FileMode mode);
  void OpenInPlace();
  void CommitInPlace();
  void CommitNewFile();
  void KeepOldUnderSecondName();
  // Gives false when the rename was refused and nothing was changed.
  bool RenameNewOverOld();
  void PutOldBack();
  bool Remove(const std::string& name) const;
  void Sync(int fd) const;
  void SyncDirectory() const;
  // Where a failure would change nothing: after a failure, or once the new
  // file is in place and on disk.
  void SyncDirectoryIfPossible() const noexcept;

  // The names of this class's own that exist now: removed, and the removal
  // synced, when the object goes, however it goes.
  struct OwnNames {
    const ReplacementFile& owner;
    bool new_file = false;
    bool old_file = false;
    ~OwnNames();
  };

  std::string path_;
  ResolvedPath target_;
  // The directory opened for reading, to be synced; absent where it may be
  // searched and written but not read.
  UniqueFd readable_directory_;
  std::string new_name_;
  std::string old_name_;
  OwnNames own_names_{*this};
  UniqueFd file_;
  bool in_place_ = false;
  // Everything written, to be written again in place should the rename be
  // refused.
  std::string written_;
};

}  // namespace console
