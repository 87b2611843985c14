/*
 * Decides whether a typed entry is the password: its length and case form are checked first, then
 * its lower-cased word is hashed and compared with the stored hash.
 */
#include "reset/accepted_entry.h"

#include <errno.h>
#include <string.h>

#include <string>

#include "base/secret_text.h"
#include "setting/crypt_work_area.h"
#include "setting/password_rule.h"

namespace reset {

namespace {

// Takes as long whatever the first difference, so that the time of a refusal
// tells nothing of the hash.
bool EqualInConstantTime(const char* a, const std::string& b) {
  if (strlen(a) != b.size()) return false;
  // Differing bits gather by OR and stay set ('a' against 'b' leaves 3); volatile keeps the loop
  // from being cut short.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace

bool IsAcceptedEntry(const base::Text& entry, const setting::PasswordSetting& password) {
  if (entry.size() > setting::kLongestPassword || !setting::IsAcceptedCaseForm(entry)) return false;

  // HashWord was given the lower-cased word, so the entry must be lowered too.
  const base::SecretText word = setting::LowerCased(entry);
  setting::CryptWorkArea work;
  // The stored hash also supplies the method and salt, without which the same word would hash
  // differently.
  const char* hashed = work.Hash(word.text(), password.hash);
  if (hashed == nullptr) {
    throw CheckError(std::string("cannot check the password: computing its hash "
                                 "failed: ") +
                     (errno != 0 ? strerror(errno) : "no reason given"));
  }
  return EqualInConstantTime(hashed, password.hash);
}

}  // namespace reset
