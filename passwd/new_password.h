// What score-reset-passwd makes of a new password word.
#pragma once

#include <string>

namespace password_setter {

// A hash of the word made with libxcrypt's best method and fresh random salt.
std::string HashWord(const std::string& word);

// Whether the memory that hashing a new word takes can be had now, under
// the limits the program runs with, so that a shortage is said before the
// word is asked for.
bool RoomToHashANewWord();

}  // namespace password_setter
