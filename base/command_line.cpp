/*
 * Answers a command line before the program proper starts: an optional status tells the caller to
 * end with it, and an empty one to go on. Answers go to stdout through WriteAnswer, refusals
 * straight to stderr. The text helpers build usage paragraphs, ExitStatusText by way of Wrapped.
 */
#include "base/command_line.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/printable.h"

namespace base {

std::optional<int> AnswerCommandLine(int argc, char** argv, const ProgramInfo& info) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  const bool help = first == "--help" || first == "-h";
  const bool own = info.own_option != nullptr && first == info.own_option;
  const bool known = help || own || first == "--version";
  if (!known || argc > 2) {
    // The first argument is blamed unless it is known; then the second is: "--version extra" names
    // "extra".
    const char* wrong = known ? argv[2] : argv[1];
    std::fprintf(stderr, "%s: unexpected argument '%s'\nTry '%s --help'.\n",
                 info.name, Printable(wrong).c_str(), info.name);
    return info.usage_error_status;
  }
  if (own) return std::nullopt;
  return WriteAnswer(info, help ? info.usage()
                                : std::string(info.name) + " " + info.version + "\n");
}

std::string Wrapped(const std::string& text) {
  constexpr std::size_t kWidth = 76;
  std::string wrapped;
  std::size_t line_start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::size_t word = end - at;
    const std::size_t line = wrapped.size() - line_start;
    // The 1 is the joining space: after 70 columns a word of 5 still fits (76), one of 6 starts a
    // new line. A word longer than 76 is never split.
    if (line > 0 && line + 1 + word > kWidth) {
      wrapped += '\n';
      line_start = wrapped.size();
    } else if (line > 0) {
      wrapped += ' ';
    }
    wrapped.append(text, at, word);
    if (end < text.size() && text[end] == '\n') {
      wrapped += '\n';
      line_start = wrapped.size();
    }
    at = end + 1;
  }
  if (wrapped.empty() || wrapped.back() != '\n') wrapped += '\n';
  return wrapped;
}

std::string ExitStatusText(std::span<const StatusMeaning> statuses) {
  std::string text = "Exit status:";
  for (const StatusMeaning& row : statuses) {
    // Comparing addresses finds the first row, which alone gets no semicolon.
    text += (&row == &statuses.front() ? " " : "; ") + std::to_string(row.status) + " " +
            row.meaning;
  }
  return Wrapped(text + ".");
}

int WriteAnswer(const ProgramInfo& info, const std::string& answer) {
  // Buffered output may fail only at the flush, so the result is judged there.
  std::fputs(answer.c_str(), stdout);
  // An answer that never reached its reader is a failure like any other.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: write error: %s\n", info.name, std::strerror(errno));
    return info.usage_error_status;
  }
  return 0;
}

}  // namespace base
