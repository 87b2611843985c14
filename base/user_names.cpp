/*
 * Looks ids up in the user and group databases, the number standing in where no entry is found.
 */
#include "base/user_names.h"

#include <grp.h>
#include <pwd.h>

#include "base/printable.h"

namespace base {

std::string DescribeUser(uid_t uid) {
  // A later lookup may overwrite this static entry, so its name is copied out at once.
  const passwd* user = getpwuid(uid);
  return user != nullptr ? Printable(user->pw_name) : "uid " + std::to_string(uid);
}

std::string DescribeGroup(gid_t gid) {
  const group* found = getgrgid(gid);
  return found != nullptr ? Printable(found->gr_name) : std::to_string(gid);
}

std::string GroupWord(gid_t gid) {
  const group* found = getgrgid(gid);
  return found != nullptr ? ShellWord(found->gr_name) : std::to_string(gid);
}

}  // namespace base
