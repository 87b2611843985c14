#include "reset/accepted_entry.h"

#include <crypt.h>
#include <errno.h>
#include <string.h>

#include <memory>
#include <string>

#include "console/secret_text.h"
#include "reset/text_lines.h"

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

// crypt's working memory holds the word while it is hashed.
struct WipedCryptData {
  void operator()(crypt_data* work) const {
    explicit_bzero(work, sizeof *work);
    delete work;
  }
};

}  // namespace

bool IsAcceptedEntry(const console::Text& entry, const PasswordSetting& setting) {
  if (entry.size() > kLongestPassword || !IsAcceptedCaseForm(entry)) return false;

  const console::SecretText word = LowerCased(entry);
  const auto work = std::unique_ptr<crypt_data, WipedCryptData>(new crypt_data);
  errno = 0;
  const char* hashed = crypt_rn(word.text().c_str(), setting.hash.c_str(),
                                work.get(), sizeof *work);
  if (hashed == nullptr) {
    throw CheckError(std::string("cannot check the password: computing its hash "
                                 "failed: ") +
                     (errno != 0 ? strerror(errno) : "no reason given"));
  }
  return EqualInConstantTime(hashed, setting.hash);
}

}  // namespace reset
