// What the console throws when a run cannot go on as the utility asked.
#pragma once

#include <errno.h>
#include <string.h>

#include <new>
#include <stdexcept>
#include <string>

namespace base {

// Thrown by EndProgram: the run is over. What it came to is the caller's to
// say; the console only reports what happened.
struct ProgramEnd {};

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

// A file could not be read, written or trusted; a file being replaced is
// left as it was.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The one way a failed system call becomes an error: "what was being done:
// why it failed", the reason in the C library's words for `error`. A call
// that failed for want of memory (ENOMEM) is a shortage like any other:
// std::bad_alloc is thrown instead, so that it is said as one.
template <class Error>
Error PosixError(const std::string& context, int error) {
  if (error == ENOMEM) throw std::bad_alloc();
  return Error(context + ": " + strerror(error));
}

}  // namespace base
