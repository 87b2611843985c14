// What both programs settle about their own process before anything else.
#pragma once

namespace console {

// Whether the program runs with rights that its caller does not have
// (set-user-ID, set-group-ID, file capabilities).
bool RunsWithBorrowedRights();

// Keeps the typed password out of core dumps and out of reach of a debugger
// run by the same user: the process is made non-dumpable and its core size
// limit 0. Neither can fail for a process on its own rights.
void ForbidCoreDumps();

}  // namespace console
