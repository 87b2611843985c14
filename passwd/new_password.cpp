#include "passwd/new_password.h"

#include <crypt.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <stdexcept>
#include <string_view>

#include "console/shared/console_errors.h"
#include "setting/crypt_work_area.h"
#include "setting/text_lines.h"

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

namespace {

struct Freed {
  void operator()(char* memory) const { free(memory); }
};

}  // namespace

std::string HashWord(const std::string& word) {
  // A null prefix asks for libxcrypt's best method, yescrypt, with random salt
  // from the system.
  const std::unique_ptr<char, Freed> salt(crypt_gensalt_ra(nullptr, 0, nullptr, 0));
  if (salt == nullptr) {
    throw console::PosixError<std::runtime_error>("cannot make salt", errno);
  }
  setting::CryptWorkArea work;
  const char* hash = work.Hash(word, salt.get());
  if (hash == nullptr) {
    throw std::runtime_error("cannot hash the password");
  }
  return hash;
}

std::string SettingFileText(const std::string& old_text, const std::string& hash) {
  std::string text = std::string(kHeader) + "\n";
  for (const std::string_view line : setting::SplitLines(old_text)) {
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
