// Replaces a file's contents whole. What is written goes to a new file beside
// the old one, which takes the old one's place only once it is safely on
// disk, so that a crash at any moment leaves either the old contents or the
// new. Only where that cannot work, because the directory takes no new file
// or refuses the rename (a sticky directory and another user's file), is the
// file rewritten in place instead (InPlaceFile).
//
// The new file is made nameless (O_TMPFILE) and named only at the commit,
// once it is whole, synced and locked; only on a file system that makes no
// nameless files does it have a name from the start.
//
// Two names in the directory are this class's own, for the moments of a
// rewrite: ".NAME.TAG-new.RANDOM", the new contents before the rename, and
// ".NAME.TAG-old.RANDOM", a hard link that keeps the old file until the new
// one is on disk. TAG is the caller's and RANDOM sixteen hexadecimal digits
// drawn afresh for each name: nobody can take a name before the program
// does, and a name that is somehow taken is never a reason to write in
// place, only to draw another.
//
// While a rewrite runs, it holds an open file description write lock on the
// file behind each of its names, and the kernel drops the lock when the
// process ends, however it ends. Only a write lock counts, which only those
// who may write the file can take: a player's read lock keeps nothing
// alive. So a name whose file nobody has write-locked is what a crash left: in a
// directory that can be read, the next rewrite removes it where it is a
// regular file of the user's own, or, where the file itself has no name any
// more (a crash in the middle of a rename that is not atomic), puts the old
// file back under its name first. Process IDs would not do: they mean
// nothing across PID namespaces that share a directory.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "files/ignored_signal.h"
#include "files/in_place_file.h"
#include "files/resolved_path.h"

namespace files {

// The permission bits of the new file, which is always a plain data file:
// no set-ID, sticky or execute bit, whatever the old one had.
struct FileMode {
  // Where there was no old file: these bits, or 0666 less the umask.
  std::optional<mode_t> new_file;
  // Where there was none, in a set-group-ID directory, whose group the new
  // file takes (the classic shared games directory): these bits, where
  // given, so that the group shares the file whatever the umask.
  std::optional<mode_t> new_file_shared;
  // Where there was: the old file's bits less these.
  mode_t cleared_from_old = 0;
  // The new file is made as though there were no old one: the runner's,
  // with the bits above, whoever owned the old one and whatever its bits.
  bool old_disowned = false;
};

// A name of a rewrite's own for `file`: ".FILE.TAG-KIND.RANDOM", KIND "new"
// or "old" and RANDOM sixteen hexadecimal digits. The one place the scheme
// is spelled out, for the class and for the tests.
std::string RewriteName(const std::string& file, const std::string& tag, const char* kind,
                        std::string_view random);

// Why a ReplacementFile for `target` would rewrite it in place, as far as
// can be told without trying, or nothing where it would not: there is a
// file, and its directory refuses the rename or takes no new file from this
// user (see above). Throws FileError, "CONTEXT: why".
std::optional<std::string> WhyInPlace(const ResolvedPath& target, const std::string& context);

// Throws FileError, "CONTEXT: why", as a ReplacementFile for `target` would,
// where it will fail whatever happens, so that a program can say so before
// it asks for anything: an old file that is not regular, a directory that
// was removed, or neither the file nor its directory writable by this user
// (a file system mounted read-only included), or a file with more than one
// name that would have to be rewritten in place, an immutable or
// append-only file, or a file size limit below the `bytes` the rewrite
// writes. What can only be known by trying is found at the rewrite.
void CheckSurelyReplaceable(const ResolvedPath& target, const std::string& context,
                            std::size_t bytes);

// What a rewrite of PATH, or MendInterruptedRewrites, finds to mend before
// it starts, found by the same code and without mending anything: `target`
// is PATH as it will stand afterwards (its status, where a file is there or
// will be put back, with its names counted as they will be), and
// `put_back_from` the second name it will be put back from, where it lost
// its own. Throws FileError, "CONTEXT: why".
struct MendForecast {
  ResolvedPath target;
  std::optional<std::string> put_back_from;
  // Whether anything will be put back or removed.
  bool mends = false;
  // The second name under which a crashed rewrite left an old file, whether
  // or not this user may put it back.
  std::optional<std::string> old_left_behind;
};
MendForecast ForeseeMend(const std::string& path, const std::string& tag,
                         const std::string& context);
// What a refusal says of a file that a crashed rewrite of `program`'s left
// only under its second name `left_behind`, where this user may not put it
// back: "a crash of PROGRAM left NAME aside", and root's hint, the rename
// back.
std::string LeftAside(const std::string& path, const std::string& program,
                      const std::string& left_behind);
// PATH as it stands, where no mend is foreseen. Throws FileError, "CONTEXT:
// why".
MendForecast AsItStands(const std::string& path, const std::string& context);

// Mends what crashed rewrites of PATH left, as a rewrite does before it
// starts (see above), for a caller that reads the file first. Throws
// FileError, "cannot read PATH: why".
void MendInterruptedRewrites(const std::string& path, const std::string& tag);

class ReplacementFile {
 public:
  // `tag` marks the names of the rewrite as the calling program's. A symbolic
  // link is followed only as ResolvePath allows. The new file keeps the old
  // one's owner and group where the process may set them. Throws FileError,
  // "cannot rewrite PATH: why", or "cannot write PATH: why" where there was
  // no file to rewrite.
  ReplacementFile(const std::string& path, const std::string& tag,
                  FileMode mode = {});
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Unless committed, the old file stays as it was; either way nothing of
  // this class's is left in the directory.

  // The old file as it was examined, before anything was written; nothing
  // when there was none.
  const std::optional<struct stat>& old_file() const { return target_.file; }

  // Adds `bytes` to the new contents, which are kept whole in memory and
  // reach the file at the commit, in one write.
  void Write(std::string_view bytes);
  // Puts what was written in the old file's place, on disk: once it
  // returns, a power cut cannot bring the old file back.
  void Commit();

 private:
  bool RenameWillBeRefused() const;
  // Makes the new file, nameless where the file system can (NameNewFile
  // names it at the commit), and locks it. Gives false where the directory
  // refuses it and there is an old file to rewrite in place.
  bool CreateNewFile();
  // The same where the file system makes no nameless files.
  bool CreateNamedNewFile();
  // Whether `name` names the file open on `file`.
  bool IsNamed(const base::UniqueFd& file, const std::string& name) const;
  void NameNewFile();
  void SetOwnerAndMode(FileMode mode);
  void CommitNewFile();
  void KeepOldUnderSecondName();
  // Gives false when the rename was refused and nothing was changed.
  bool RenameNewOverOld();
  void PutOldBack();
  std::string FreshName(const char* kind) const;
  bool Remove(const std::string& name) const;
  // Puts the directory's entries on disk: through the directory itself, or,
  // where it cannot be opened for that, by syncing the whole file system
  // that holds it through the new file.
  void SyncDirectory() const;
  // Where a failure would change nothing: after a failure, or once the new
  // file is in place and on disk.
  void SyncDirectoryIfPossible() const noexcept;

  // The names of this class's own that exist now: removed, and the removal
  // synced, when the object goes, however it goes.
  struct OwnNames {
    const ReplacementFile& owner;
    std::string new_file;
    std::string old_file;
    ~OwnNames();
  };

  // A write past the file size limit fails with EFBIG instead of ending the
  // program by SIGXFSZ halfway through the rewrite.
  IgnoredSignal file_size_signal_{SIGXFSZ};
  std::string context_;  // "cannot rewrite PATH", or "cannot write PATH"
  std::string tag_;
  ResolvedPath target_;
  // The directory opened for reading, to be synced; absent where it may be
  // searched and written but not read.
  base::UniqueFd readable_directory_;
  // They hold the locks that mark the names below as a live run's, so they
  // go only after the names.
  base::UniqueFd new_file_;
  base::UniqueFd old_file_lock_;
  OwnNames own_names_{*this, {}, {}};
  std::optional<InPlaceFile> in_place_;
  // The new contents, whole: written to the new file at the commit, or in
  // place should the rename be refused.
  std::string written_;
};

}  // namespace files
