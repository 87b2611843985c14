/*
 * Finds an id that neither a user nor a group holds, and runs a function in a forked child under
 * another identity.
 */
#include "tests/test_users.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

uid_t FreeId() {
  uid_t id = 1234;
  while (getpwuid(id) != nullptr || getgrgid(id) != nullptr) ++id;
  return id;
}

bool AsUser(uid_t user, gid_t group, const std::function<bool()>& act) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The user changes last, as the group calls need root.
    if (setgroups(0, nullptr) < 0 || setgid(group) < 0 || setuid(user) < 0) _exit(2);
    _exit(act() ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
