#include "passwd/new_password.h"

#include <crypt.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <stdexcept>
#include <string_view>

#include "console/console_errors.h"
#include "reset/text_lines.h"

namespace passwd {

namespace {

constexpr char kHeader[] =
    "# The reset password of score-reset, kept as a hash. "
    "Change it with score-reset-passwd.";

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> WordFault(const std::string& word) {
  for (char c : word) {
    if (!IsLetter(c)) return "the password must be made of the letters a to z only";
  }
  if (word.size() < kShortestWord) {
    return "the password must have at least " + std::to_string(kShortestWord) +
           " letters";
  }
  if (word.size() > kLongestWord) {
    return "the password must have at most " + std::to_string(kLongestWord) +
           " letters";
  }
  return std::nullopt;
}

std::string HashWord(const std::string& word) {
  // A null prefix asks for libxcrypt's best method, yescrypt, with random salt
  // from the system.
  char* salt = crypt_gensalt_ra(nullptr, 0, nullptr, 0);
  if (salt == nullptr) {
    throw console::PosixError<std::runtime_error>("cannot make salt", errno);
  }
  void* work = nullptr;
  int work_size = 0;
  const char* hash = crypt_ra(word.c_str(), salt, &work, &work_size);
  free(salt);
  std::string result = hash != nullptr && hash[0] != '*' ? hash : "";
  if (work != nullptr) explicit_bzero(work, static_cast<std::size_t>(work_size));
  free(work);
  if (result.empty()) throw std::runtime_error("cannot hash the password");
  return result;
}

std::string SettingFileText(const std::string& old_text, const std::string& hash) {
  std::string text = std::string(kHeader) + "\n";
  for (const std::string_view line : reset::SplitLines(old_text)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != '#' || line == kHeader) {
      continue;
    }
    text.append(line);
    text += '\n';
  }
  return text + "reset_password = " + hash + "\n";
}

}  // namespace passwd
