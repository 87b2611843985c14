// The setting reset_password, kept as a crypt(3) hash of the password word in
// lower case in score-reset.conf, beside the score list:
//
//   # a comment
//   reset_password = $y$j9T$...
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace reset {

inline constexpr char kSettingFileName[] = "score-reset.conf";

struct PasswordSetting {
  std::string hash;
};

class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// These throw SettingError, naming the file and, where there is one, the line.
PasswordSetting ParsePasswordSetting(std::string_view text,
                                     const std::string& file_name);
PasswordSetting LoadPasswordSetting(const std::string& file_name);
// The setting file's text, refused when it is not a small regular file.
std::string ReadSettingFile(const std::string& file_name);

}  // namespace reset
