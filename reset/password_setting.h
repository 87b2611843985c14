// The setting reset_password, kept as a crypt(3) hash of the password word in
// lower case in score-reset.conf, beside the score list:
//
//   # a comment
//   reset_password = $y$j9T$...
#pragma once

#include <sys/stat.h>

#include <optional>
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

struct SettingFile {
  std::string text;
  struct stat status;
};

// These throw SettingError, naming the file and, where there is one, the line.
PasswordSetting ParsePasswordSetting(std::string_view text,
                                     const std::string& file_name);
// The setting, from a file that is trusted.
PasswordSetting LoadPasswordSetting(const std::string& file_name);
// The setting file, refused when it is not a small regular file or is found
// through another user's symbolic link; nothing when there is no such file.
std::optional<SettingFile> ReadSettingFileIfAny(const std::string& file_name);
SettingFile ReadSettingFile(const std::string& file_name);
// Refuses a setting that someone other than root or the user running the
// program owns or may change: that one could choose the password.
void CheckSettingIsTrusted(const std::string& file_name, const struct stat& status);

}  // namespace reset
