// What score-reset-passwd makes of a new password word.
#pragma once

#include <string>

namespace password_setter {

// A hash of the word made with libxcrypt's best method and fresh random salt.
std::string HashWord(const std::string& word);

}  // namespace password_setter
