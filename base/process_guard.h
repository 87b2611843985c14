// What both programs settle about their own process before anything else.
#pragma once

namespace base {

// Whether the program runs with rights that its caller does not have
// (set-user-ID, set-group-ID, file capabilities).
bool RunsWithBorrowedRights();

// Keeps the typed password out of core dumps and out of reach of a debugger
// run by the same user: the process is made non-dumpable and its core size
// limit 0. Neither can fail for a process on its own rights.
void ForbidCoreDumps();

// Where the C++ runtime has no memory even to make an exception, it calls
// std::terminate with none active; the program then ends with `message`
// (a whole line) on stderr and `status`, as for any other lack of memory,
// rather than by SIGABRT. A terminate with an exception active aborts as
// before. `message` must outlive the program.
void EndQuietlyWhereNoExceptionCanBeMade(const char* message, int status);

}  // namespace base
