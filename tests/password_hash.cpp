/*
 * Salts and hashes a word through libcrypt, with a new random salt on each call so that two hashes
 * of one word differ, and wraps the hash in setting text where a test wants a whole file.
 */
#include "tests/password_hash.h"

#include <crypt.h>
#include <stdlib.h>

#include <stdexcept>

#include "setting/crypt_work_area.h"

namespace testing_support {

namespace {

// The hash of `word` by the method `prefix` at `cost` (0: its default).
std::string HashOf(const std::string& word, const char* prefix, unsigned long cost) {
  char* salt = crypt_gensalt_ra(prefix, cost, nullptr, 0);
  if (salt == nullptr) throw std::runtime_error("crypt_gensalt_ra failed");
  setting::CryptWorkArea work;
  const char* hash = work.Hash(word, salt);
  // crypt_gensalt_ra allocates the salt, so it is freed here, after Hash has used it and before
  // the check that may throw.
  free(salt);
  if (hash == nullptr) throw std::runtime_error("crypt_rn failed");
  return hash;
}

std::string SettingHolding(const std::string& hash) {
  return "# score-reset's password\nreset_password = " + hash + "\n";
}

}  // namespace

std::string TestHash(const std::string& word) { return HashOf(word, "$y$", 0); }

std::string QuickSettingFor(const std::string& word) {
  return SettingHolding(HashOf(word, "$2b$", 5));
}

std::string SettingFor(const std::string& word) { return SettingHolding(TestHash(word)); }

}  // namespace testing_support
