// What a run of score-reset-passwd came to, and the exit status that says so.
#pragma once

#include "base/command_line.h"

// The program's namespace: <pwd.h> takes the name passwd for its struct.
namespace password_setter {

enum Status { kWritten = 0, kRefused = 1, kCannotWrite = 2, kOutOfMemory = 3 };

// The one table of the program's exit statuses, from which --help says what
// each means.
inline constexpr base::StatusMeaning kExitStatuses[] = {
    {kWritten, "the password was set (where the closing lines could not be written, stderr says so)"},
    {kRefused, "it was refused"},
    {kCannotWrite, "usage error, or the file could not be read, written or replaced by this user"},
    {kOutOfMemory, "the memory ran out, and nothing was written"},
};

}  // namespace password_setter
