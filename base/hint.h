// The form of every message either program prints: a first line,
// "PROGRAM: what: why", and below it, where someone can mend what it says,
// one line for each person who can act:
//
//   hint: WHO can WHAT: COMMAND
//
// WHO is "you" for the reader, "root", or another user by name ("op2, who
// owns it"); COMMAND pastes as it stands, its names quoted for the shell,
// and is left out only where no command does it (a larger window, say).
#pragma once

#include <sys/types.h>

#include <string>

namespace base {

// The form, as --help says it.
inline constexpr char kMessageForm[] =
    "A message says what happened and why on its first line; below it, each "
    "\"hint:\" line tells one person who can mend it what to do, with a command "
    "that pastes as it stands.";

// The hint line "\nhint: WHO can WHAT[: COMMAND]", to be added to a message.
std::string Hint(const std::string& who, const std::string& what,
                 const std::string& command = "");

// Whom a hint is for: "you" where `user` runs the program, else `role`, or
// else the user's name, "uid N" where it has none.
std::string Person(uid_t user, const std::string& role = "");

// A file's owner as a hint names them: "op2, who owns it,".
std::string Owner(uid_t owner);

// The first line of `message`, without its hints.
std::string FirstLine(const std::string& message);

// `message` with `words` added to its first line, ahead of its hints.
std::string AddToFirstLine(const std::string& message, const std::string& words);

}  // namespace base
