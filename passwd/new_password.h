// What score-reset-passwd makes of a new password word.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "setting/password_setting.h"

namespace passwd {

inline constexpr std::size_t kShortestWord = 5;
inline constexpr std::size_t kLongestWord = setting::kLongestPassword;

// Why the word cannot be the password, or nothing when it can.
std::optional<std::string> WordFault(const std::string& word);
// A hash of the word made with libxcrypt's best method and fresh random salt.
std::string HashWord(const std::string& word);
// The new setting file: a comment saying what it is, the comments of the old
// file, then the password's hash.
std::string SettingFileText(const std::string& old_text, const std::string& hash);

}  // namespace passwd
