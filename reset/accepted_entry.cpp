#include "reset/accepted_entry.h"

#include <errno.h>
#include <string.h>

#include <string>

#include "console/shared/secret_text.h"
#include "setting/crypt_work_area.h"
#include "setting/text_lines.h"

namespace reset {

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

bool AllOf(const console::Text& text, std::size_t from, bool (*test)(char)) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!test(text[i])) return false;
  }
  return true;
}

bool IsAcceptedCaseForm(const console::Text& entry) {
  if (entry.empty()) return false;
  return AllOf(entry, 0, IsLower) || AllOf(entry, 0, IsUpper) ||
         (IsUpper(entry[0]) && AllOf(entry, 1, IsLower));
}

// Takes as long whatever the first difference, so that the time of a refusal
// tells nothing of the hash.
bool EqualInConstantTime(const char* a, const std::string& b) {
  if (strlen(a) != b.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace

bool IsAcceptedEntry(const console::Text& entry, const setting::PasswordSetting& setting) {
  if (entry.size() > setting::kLongestPassword || !IsAcceptedCaseForm(entry)) return false;

  const console::SecretText word = setting::LowerCased(entry);
  setting::CryptWorkArea work;
  const char* hashed = work.Hash(word.text(), setting.hash);
  if (hashed == nullptr) {
    throw CheckError(std::string("cannot check the password: computing its hash "
                                 "failed: ") +
                     (errno != 0 ? strerror(errno) : "no reason given"));
  }
  return EqualInConstantTime(hashed, setting.hash);
}

}  // namespace reset
