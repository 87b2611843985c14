// The users and the group the tests give files to or run the programs as. Only root can
// make either; the tests that need them skip otherwise.
#pragma once

#include <sys/types.h>

#include <functional>

namespace testing_support {

// nobody: a player, or an operator where a test gives it the games group.
inline constexpr uid_t kPlayer = 65534;
// The first id from 1234 on that names no user and no group on this machine.
uid_t FreeId();
// A user with no name and no files of its own, whose files are nobody's
// doing in the test but its own; its id is free as a group's too.
inline const uid_t kOther = FreeId();
// Debian's group games, which shares the classic games directory.
inline constexpr gid_t kGames = 60;

// Does `act` in a child process that runs as `user` in `group` alone, as
// only root can make one; gives whether the child could switch and `act`
// gave true.
bool AsUser(uid_t user, gid_t group, const std::function<bool()>& act);

}  // namespace testing_support
