// How a user comes to read or write a file it may not: through the group
// that shares the file's directory, which the file's owner or root may let
// in, and which the user may have to join; or, where the file is the user's
// own, by the user's own leave.
#pragma once

#include <sys/stat.h>

#include <string>

namespace files {

enum class GroupAccess { kRead, kWrite };

// The mend, "; who can do what, with: COMMAND", that lets the user running
// the program `access` the file `path`, whose status is `status`, in the
// directory whose status is `directory`: where the file's group may already,
// the group to join (or to log in again for, where the group database has
// the user in it already); otherwise the command, run by the file's owner or
// root, that lets the group sharing the directory in (a set-group-ID
// directory's, else the file's where the user is in it, else the
// directory's), and the group to join where the user is not in that one.
// Root's group is never the one to share: root is told to give the
// directory and the file the operators' group, GROUP.
std::string HowToLetTheGroup(GroupAccess access, const std::string& path,
                             const struct stat& status, const struct stat& directory);

}  // namespace files
