// What a run of score-reset came to, and the exit status that says so.
#pragma once

namespace reset {

enum class Outcome {
  kListReplaced,   // the password was accepted and the list replaced
  kListKept,       // the entry was refused, or the keyboard ended first
  kCannotStart,    // usage, setting, terminal: nothing was drawn
  kRewriteFailed,  // the list could not be replaced; the old one is whole
  kCannotCheck,    // the entry could not be checked; the list is unchanged
  kOutOfMemory,    // the memory ran out; the list is unchanged
};

// The one place where outcomes become exit statuses.
constexpr int ExitStatus(Outcome outcome) {
  switch (outcome) {
    case Outcome::kListReplaced: return 0;
    case Outcome::kListKept: return 1;
    case Outcome::kCannotStart: return 2;
    case Outcome::kRewriteFailed: return 3;
    case Outcome::kCannotCheck: return 4;
    case Outcome::kOutOfMemory: return 5;
  }
  return 3;
}

}  // namespace reset
