#include "tests/password_hash.h"

#include <crypt.h>
#include <stdlib.h>

#include <stdexcept>

namespace testing_support {

std::string TestHash(const std::string& word) {
  char* salt = crypt_gensalt_ra("$y$", 0, nullptr, 0);
  if (salt == nullptr) throw std::runtime_error("crypt_gensalt_ra failed");
  void* work = nullptr;
  int size = 0;
  const char* hash = crypt_ra(word.c_str(), salt, &work, &size);
  free(salt);
  if (hash == nullptr) {
    free(work);
    throw std::runtime_error("crypt_ra failed");
  }
  std::string result = hash;
  free(work);
  return result;
}

std::string SettingFor(const std::string& word) {
  return "# score-reset's password\nreset_password = " + TestHash(word) + "\n";
}

}  // namespace testing_support
