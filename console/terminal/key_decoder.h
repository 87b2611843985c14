// Splits keyboard bytes into whole keys: a printable character (a whole UTF-8
// sequence), a control byte, or a whole escape sequence (cursor and function
// keys, Alt with a key). A lone ESC is the Escape key only once the input has
// paused, since it may be the start of a sequence still arriving.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/run_types.h"
#include "base/secret_text.h"

namespace console {

class KeyDecoder {
 public:
  KeyDecoder() = default;
  KeyDecoder(const KeyDecoder&) = delete;
  KeyDecoder& operator=(const KeyDecoder&) = delete;

  void Feed(std::string_view bytes);
  // The oldest whole key, or nothing while the waiting bytes may still be the
  // start of a longer key. Once the input has paused, waiting bytes are taken
  // as the key they make so far.
  std::optional<base::Text> Next(bool input_paused);
  bool HasWaitingBytes() const { return !waiting_.text().empty(); }
  // Forgets the waiting bytes.
  void Clear() { waiting_ = base::SecretText(); }

 private:
  // What was typed and is not yet a whole key: part of a password, maybe.
  base::SecretText waiting_;
};


}  // namespace console
