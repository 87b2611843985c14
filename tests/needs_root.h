// For the tests that only root can set up: giving files to other users,
// switching user, reading another process's memory, setting sysctls. As an
// ordinary user they are skipped, saying why.
#pragma once

#include <gtest/gtest.h>

namespace testing_support {

// Whether the tests hold root's real privileges: a user ID of 0 that can
// give files away and switch users, as the kernel says in /proc/self/status.
// fakeroot's pretended root cannot, and its tests skip as an ordinary
// user's do.
bool HasRootPrivilege();

}  // namespace testing_support

#define SKIP_UNLESS_ROOT(why)                    \
  if (!testing_support::HasRootPrivilege())      \
  GTEST_SKIP() << "runs only as root: " << (why)
