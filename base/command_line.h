// The command line of a program that takes no arguments but --help (or -h),
// --version and, where it has one, an option of its own.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace base {

struct ProgramInfo {
  const char* name;
  const char* version;
  // The text --help answers with, made only when it is asked for.
  std::string (*usage)();
  // The one option the program answers itself ("--check"), or none.
  const char* own_option;
  // For an argument that is not understood, and for an answer that cannot
  // be written.
  int usage_error_status;
};

// One exit status of a program and what it means, as its usage says it.
struct StatusMeaning {
  int status;
  const char* meaning;
};

// `text` broken into lines of at most 76 columns at its spaces; a line end in
// it starts a new paragraph.
std::string Wrapped(const std::string& text);

// The usage text's last paragraph, built from the program's table of
// statuses: "Exit status: 0 MEANING; 1 MEANING; ... .", wrapped.
std::string ExitStatusText(std::span<const StatusMeaning> statuses);

// Answers --help, -h or --version, or refuses the first argument that is
// wrong, and gives the status to end with; nothing when there are no
// arguments, or only the program's own option, which is argv[1] then.
std::optional<int> AnswerCommandLine(int argc, char** argv, const ProgramInfo& info);

// Writes an answer to standard output, and gives the status to end with: 0,
// or, where it never reached its reader, the usage error's, said on stderr.
int WriteAnswer(const ProgramInfo& info, const std::string& answer);

}  // namespace base
