// For the tests that only root can set up: giving files to other users,
// switching user, reading another process's memory, setting sysctls. As an
// ordinary user they are skipped, saying why.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#define SKIP_UNLESS_ROOT(why) \
  if (geteuid() != 0) GTEST_SKIP() << "runs only as root: " << (why)
