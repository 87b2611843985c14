#include "passwd/new_password.h"

#include <crypt.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <stdexcept>

#include "base/errors.h"
#include "setting/crypt_work_area.h"

namespace password_setter {

namespace {

struct Freed {
  void operator()(char* memory) const { free(memory); }
};

}  // namespace

bool RoomToHashANewWord() {
  const std::unique_ptr<char, Freed> salt(crypt_gensalt_ra(nullptr, 0, nullptr, 0));
  // Without salt the hash itself says what went wrong.
  return salt == nullptr || setting::HashHasRoom(salt.get());
}

std::string HashWord(const std::string& word) {
  // A null prefix asks for libxcrypt's best method, yescrypt, with random salt
  // from the system.
  const std::unique_ptr<char, Freed> salt(crypt_gensalt_ra(nullptr, 0, nullptr, 0));
  if (salt == nullptr) {
    throw base::PosixError<std::runtime_error>("cannot make salt", errno);
  }
  setting::CryptWorkArea work;
  const char* hash = work.Hash(word, salt.get());
  if (hash == nullptr) {
    throw std::runtime_error("cannot hash the password");
  }
  return hash;
}

}  // namespace password_setter
