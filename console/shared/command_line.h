// The command line of a program that takes no arguments but --help and
// --version.
#pragma once

#include <optional>

namespace console {

struct ProgramInfo {
  const char* name;
  const char* version;
  const char* usage;
  // For an argument that is not understood, and for an answer that cannot
  // be written.
  int usage_error_status;
};

// Answers --help or --version, or refuses the first argument that is wrong,
// and gives the status to end with; nothing when there are no arguments.
std::optional<int> AnswerCommandLine(int argc, char** argv, const ProgramInfo& info);

}  // namespace console
