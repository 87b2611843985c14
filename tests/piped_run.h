// Runs a program as a script would, with its standard input a pipe: for the
// tests of what the programs do without a terminal.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

struct PipedRun {
  int status;  // as ExitedWith gives it: the exit status, or -1
  std::string output;
  std::string errors;
};

// Starts `command` (the program, then its arguments) in `directory`, with
// `environment` ("NAME=value") added to the test's own and its standard
// input, output and error on the descriptors given; gives its process ID.
// What keeps it from starting is said on its standard error.
pid_t StartProgram(const std::vector<std::string>& command, const std::string& directory,
                   int input, int output, int errors,
                   const std::vector<std::string>& environment = {});

// Runs `command` (the program, then its arguments) in `directory`, gives it
// `input` on standard input and collects what it writes. `output_file`, where
// given, takes standard output instead (/dev/full, say).
PipedRun RunPiped(const std::vector<std::string>& command, const std::string& directory,
                  const std::string& input, const std::string& output_file = "");

}  // namespace testing_support
