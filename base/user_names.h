// Users and groups as messages name them.
#pragma once

#include <sys/types.h>

#include <string>

namespace base {

// The user's name, or "uid N" for a user without one.
std::string DescribeUser(uid_t uid);
// The group's name, or its number for a group without one.
std::string DescribeGroup(gid_t gid);
// The same as one word of a command to be pasted (ShellWord).
std::string GroupWord(gid_t gid);

}  // namespace base
