// Text that holds a secret (a typed password, a word being hashed) and wipes
// its bytes where they lie when it goes, rather than merely freeing them.
#pragma once

#include <string.h>

#include <string>
#include <utility>

namespace base {

// Overwrites every byte the string's buffer holds, then empties it.
inline void Wipe(std::string& secret) {
  secret.resize(secret.capacity());
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

// Overwrites the stack below the caller's frame, where the frames of calls
// that have returned lie, dead but unwiped. A secret gets there without any
// copy of the program's: the dynamic linker, binding a library's function at
// its first call, saves every vector register on the stack, and those may
// still hold bytes that a string operation moved. Called once a secret has
// served, it leaves none of it there.
void WipeDeadStack();

// Ends the process with `status`: flushes standard output and error, wipes
// the dead stack, and then runs nothing more. A return from main would run
// the C++ runtime's clean-up after the wipe, and the dynamic linker, binding
// one of its functions then, would save registers that still hold a secret
// onto the stack just wiped.
[[noreturn]] void ExitLeavingNoSecret(int status);

class SecretText {
 public:
  SecretText() = default;
  // Takes the text over; the moved-from string is left empty.
  explicit SecretText(std::string&& text) : text_(std::move(text)) { Wipe(text); }
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {
    Wipe(other.text_);
  }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      Wipe(text_);
      text_ = std::move(other.text_);
      Wipe(other.text_);
    }
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { Wipe(text_); }

  const std::string& text() const { return text_; }
  // For filling in place; growing it past its reserve leaves a copy behind.
  std::string& mutable_text() { return text_; }

 private:
  std::string text_;
};

}  // namespace base
