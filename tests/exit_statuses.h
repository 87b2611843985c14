// The two programs' exit statuses, as the tests expect them: taken from the
// programs' own tables, which each manual's EXIT STATUS and the README spell
// out (exit_status_tables_test.sh holds --help to them).
#pragma once

#include "passwd/outcome.h"
#include "reset/outcome.h"

namespace testing_support {

// score-reset's.
inline constexpr int kListReplaced = reset::ExitStatus(reset::Outcome::kListReplaced);
inline constexpr int kListKept = reset::ExitStatus(reset::Outcome::kListKept);
inline constexpr int kCannotStart = reset::ExitStatus(reset::Outcome::kCannotStart);
inline constexpr int kRewriteFailed = reset::ExitStatus(reset::Outcome::kRewriteFailed);
inline constexpr int kCannotCheck = reset::ExitStatus(reset::Outcome::kCannotCheck);
inline constexpr int kOutOfMemory = reset::ExitStatus(reset::Outcome::kOutOfMemory);

// score-reset-passwd's.
inline constexpr int kPasswordSet = password_setter::kWritten;
inline constexpr int kPasswordRefused = password_setter::kRefused;
inline constexpr int kCannotSetPassword = password_setter::kCannotWrite;
inline constexpr int kPasswdOutOfMemory = password_setter::kOutOfMemory;

}  // namespace testing_support
