/*
 * Answers a lone --help or --version on stdout and refuses other arguments on stderr, giving an
 * exit status either way. Without arguments it gives no status and prints nothing.
 */
#include "console/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "console/printable.h"

namespace console {

std::optional<int> AnswerCommandLine(int argc, char** argv, const ProgramInfo& info) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  const bool answerable = first == "--help" || first == "--version";
  if (!answerable || argc > 2) {
    // After a good first word the second is the stray one: "--help x" names x, while "x --help"
    // names x as the first.
    const char* wrong = answerable ? argv[2] : argv[1];
    std::fprintf(stderr, "%s: unexpected argument '%s'\nTry '%s --help'.\n",
                 info.name, Printable(wrong).c_str(), info.name);
    return info.usage_error_status;
  }
  if (first == "--help") {
    std::fputs(info.usage, stdout);
  } else {
    std::printf("%s %s\n", info.name, info.version);
  }
  // An answer that never reached its reader is a failure like any other.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0
                                                          : info.usage_error_status;
}

}  // namespace console
