// Runs a program as a script would, with its standard input a pipe: for the
// tests of what the programs do without a terminal.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct PipedRun {
  int status;  // as ExitedWith gives it: the exit status, or -1
  std::string output;
  std::string errors;
};

// Runs `command` (the program, then its arguments) in `directory`, gives it
// `input` on standard input and collects what it writes. `output_file`, where
// given, takes standard output instead (/dev/full, say).
PipedRun RunPiped(const std::vector<std::string>& command, const std::string& directory,
                  const std::string& input, const std::string& output_file = "");

}  // namespace testing_support
