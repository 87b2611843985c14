// How a user comes to read or write a file it may not: through the group
// that shares the file's directory, which the file's owner or root may let
// in, and which the user may have to join; or, where the file is the user's
// own, by the user's own leave.
#pragma once

#include <sys/stat.h>

#include <string>

namespace files {

enum class GroupAccess { kRead, kWrite };

// The hint lines (base::Hint) that let the user running the program
// `access` the file `path`, whose status is `status`, in the directory whose
// status is `directory`: the user's own leave, where the file is theirs;
// else the command by which the file's owner, and root, let in the group
// that shares the directory (a set-group-ID directory's, else the file's
// where the user is in it, else the directory's), and where the user is not
// in that group, the group to join (or to take up, where the group database
// has the user in it since the session began). Root's group is never the
// one to share: root is told to give the directory and the file the
// operators' group.
std::string HowToLetTheGroup(GroupAccess access, const std::string& path,
                             const struct stat& status, const struct stat& directory);

}  // namespace files
