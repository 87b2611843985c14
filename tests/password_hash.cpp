#include "tests/password_hash.h"

#include <crypt.h>
#include <stdlib.h>

#include <stdexcept>

#include "setting/crypt_work_area.h"

namespace testing_support {

std::string TestHash(const std::string& word) {
  char* salt = crypt_gensalt_ra("$y$", 0, nullptr, 0);
  if (salt == nullptr) throw std::runtime_error("crypt_gensalt_ra failed");
  setting::CryptWorkArea work;
  const char* hash = work.Hash(word, salt);
  free(salt);
  if (hash == nullptr) throw std::runtime_error("crypt_rn failed");
  return hash;
}

std::string QuickSettingFor(const std::string& word) {
  char* salt = crypt_gensalt_ra("$2b$", 5, nullptr, 0);
  if (salt == nullptr) throw std::runtime_error("crypt_gensalt_ra failed");
  setting::CryptWorkArea work;
  const char* hash = work.Hash(word, salt);
  free(salt);
  if (hash == nullptr) throw std::runtime_error("crypt_rn failed");
  return "# score-reset's password\nreset_password = " + std::string(hash) + "\n";
}

std::string SettingFor(const std::string& word) {
  return "# score-reset's password\nreset_password = " + TestHash(word) + "\n";
}

}  // namespace testing_support
