// What a run of score-reset came to, and the exit status that says so.
#pragma once

#include "base/command_line.h"

namespace reset {

enum class Outcome {
  kListReplaced,   // the password was accepted and the list replaced
  kListKept,       // the entry was refused, or the keyboard ended first
  kCannotStart,    // usage, setting, terminal: nothing was drawn
  kRewriteFailed,  // the list could not be replaced; the old one is whole
  kCannotCheck,    // the entry could not be checked; the list is unchanged
  kOutOfMemory,    // the memory ran out; the list is unchanged
};

// The one table of the program's exit statuses, an outcome's status being
// its place in it, and what each means as --help says it.
inline constexpr base::StatusMeaning kExitStatuses[] = {
    {0, "the list was replaced (with --check: a run could start)"},
    {1, "the entry was refused or the keyboard ended"},
    {2, "the program could not start"},
    {3, "the rewrite failed"},
    {4, "the password could not be checked"},
    {5, "the memory ran out"},
};

constexpr int ExitStatus(Outcome outcome) {
  return kExitStatuses[static_cast<int>(outcome)].status;
}

// What the message of a run that ended so says last: what became of the
// list.
constexpr const char* WhatBecameOfTheList(Outcome outcome) {
  return outcome == Outcome::kListReplaced ? "; score.seq was reset" : "; score.seq is unchanged";
}

// The same, after a message that names the list itself: "cannot rewrite
// score.seq: why; it is unchanged".
constexpr const char* WhatBecameOfIt(Outcome outcome) {
  return outcome == Outcome::kListReplaced ? "; it was reset" : "; it is unchanged";
}

}  // namespace reset
