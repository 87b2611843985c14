// Finds a file as the kernel would, one name at a time, but follows a
// symbolic link only where nobody but root and the user running the program
// could have put it: the link is owned by one of them, has no other name, and
// lies in a directory of one of theirs that nobody else may change (no write
// permission for group or others, sticky bit or not). In a directory that
// others can write, a link of theirs would otherwise send a root-run program
// to any file it names, and they could move one of root's own links onto the
// name the program uses; where the kernel lets anyone make a hard link to
// anyone's file (fs.protected_hardlinks = 0), a second name for one of root's
// links is owned by root but was put there by someone else.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/unique_fd.h"

namespace files {

struct ResolvedPath {
  // The directory that holds the file, opened with O_PATH: good for the
  // *at calls, which then act on this directory and no other.
  base::UniqueFd directory;
  // The file's name in that directory: never a symbolic link once resolved.
  std::string name;
  // The file's status, or nothing when no file has that name.
  std::optional<struct stat> file;
};

// Throws FileError, "CONTEXT: why": the C library's words for a failed call,
// or which link was refused, and why, with its hints.
ResolvedPath ResolvePath(const std::string& path, const std::string& context);

// Throws FileError as ResolvePath does where it would not follow the
// symbolic link `name`, open as `link` (O_PATH) with the status `status`, in
// `directory`, which the path `walked` names ("" for the current directory,
// else ending in "/"); `named` where the link is the very name the path
// gave, which the refusal then calls "it". The refusal's hints say who can
// replace the link by the file it names, and close the directory.
void CheckLinkFollowable(const base::UniqueFd& directory, const std::string& walked,
                         const std::string& name, const base::UniqueFd& link,
                         const struct stat& status, bool named, const std::string& context);

}  // namespace files
