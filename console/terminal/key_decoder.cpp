#include "console/terminal/key_decoder.h"

#include <string.h>

#include "base/utf8.h"

namespace console {

namespace {

constexpr unsigned char kEsc = 0x1b;
// Longer sequences are not keys any terminal sends; cutting them keeps a
// hostile stream from holding bytes back without end.
constexpr std::size_t kLongestSequence = 32;

// How many bytes at the front of `bytes` make one key; 0 when more may yet
// arrive to complete it.
std::size_t KeyLength(std::string_view bytes, bool paused);

std::size_t IncompleteLength(std::string_view bytes, bool paused) {
  return paused ? bytes.size() : 0;
}

std::size_t Utf8KeyLength(std::string_view bytes, bool paused) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = base::Utf8Length(lead);
  if (length == 0) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return IncompleteLength(bytes, paused);
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (!(i == 1 ? base::SecondByteFits(lead, c) : base::IsContinuation(c))) return i;
  }
  return length;
}

// ESC [ parameters intermediates final; the Linux console's function keys
// add one more byte after ESC [ [.
std::size_t ControlSequenceLength(std::string_view bytes, bool paused) {
  std::size_t i = 2;
  if (bytes.size() > i && bytes[i] == '[') {
    return bytes.size() > 3 ? 4 : IncompleteLength(bytes, paused);
  }
  for (; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x40 && c <= 0x7E) return i + 1;
    if (c < 0x20 || c > 0x3F) return i;
    if (i + 1 >= kLongestSequence) return i + 1;
  }
  return IncompleteLength(bytes, paused);
}

std::size_t EscapeKeyLength(std::string_view bytes, bool paused) {
  if (bytes.size() == 1) return IncompleteLength(bytes, paused);
  switch (bytes[1]) {
    case '[': return ControlSequenceLength(bytes, paused);
    case 'O': return bytes.size() > 2 ? 3 : IncompleteLength(bytes, paused);
    case '\x1b': return 1;
    // Escape pressed just before Enter: the two keys, not an Alt-Enter that
    // would swallow the Enter.
    case '\r':
    case '\n': return 1;
    default: {
      const std::size_t alt_of = KeyLength(bytes.substr(1), paused);
      return alt_of == 0 ? 0 : 1 + alt_of;
    }
  }
}

std::size_t KeyLength(std::string_view bytes, bool paused) {
  if (bytes.empty()) return 0;
  if (static_cast<unsigned char>(bytes[0]) == kEsc) {
    return EscapeKeyLength(bytes, paused);
  }
  return Utf8KeyLength(bytes, paused);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  waiting_.mutable_text().append(bytes);
}

std::optional<base::Text> KeyDecoder::Next(bool input_paused) {
  base::Text& waiting = waiting_.mutable_text();
  const std::size_t length = KeyLength(waiting, input_paused);
  if (length == 0) return std::nullopt;
  base::Text key = waiting.substr(0, length);
  const std::size_t old_size = waiting.size();
  waiting.erase(0, length);
  // What was typed must not linger past the end of the shortened buffer.
  explicit_bzero(waiting.data() + waiting.size(), old_size - waiting.size());
  return key;
}

}  // namespace console
