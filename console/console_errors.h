// What the console throws when a run cannot go on as the utility asked.
#pragma once

#include <stdexcept>
#include <string>

namespace console {

// Thrown by EndProgram: the run is over with this exit status.
struct ProgramEnd {
  int status;
};

// The keyboard reached its end (end of file, hang-up) before it was done with.
class KeyboardEnded : public std::runtime_error {
 public:
  KeyboardEnded() : std::runtime_error("the keyboard was closed") {}
};

// The screen or keyboard failed for another reason.
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file on a channel could not be written; the old file is left as it was.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace console
