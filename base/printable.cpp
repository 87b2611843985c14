#include "base/printable.h"

#include <cstdio>

#include "base/utf8.h"

namespace base {

std::size_t PrintableLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return lead >= 0x20 && lead <= 0x7E ? 1 : 0;
  const std::size_t length = Utf8Length(lead);
  if (length == 0 || bytes.size() < length) return 0;
  // U+0080 to U+009F, the C1 controls.
  if (lead == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (!(i == 1 ? SecondByteFits(lead, c) : IsContinuation(c))) return 0;
  }
  return length;
}

namespace {

// U+202A to U+202E and U+2066 to U+2069, which reorder the text that follows
// them: a file name holding one could make a message read otherwise.
bool IsBidirectionalControl(std::string_view character) {
  if (character.size() != 3 || character[0] != '\xE2') return false;
  const auto second = static_cast<unsigned char>(character[1]);
  const auto third = static_cast<unsigned char>(character[2]);
  return (second == 0x80 && third >= 0xAA && third <= 0xAE) ||
         (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

}  // namespace

bool IsPrintableKey(std::string_view key) {
  return !key.empty() && PrintableLength(key) == key.size();
}

std::string Printable(std::string_view bytes) {
  std::string shown;
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    const std::size_t length = PrintableLength(bytes);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (length > 0 && !IsBidirectionalControl(bytes.substr(0, length))) {
      shown.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
      continue;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, byte < 0x20 || byte == 0x7F ? "\\%03o" : "\\x%02x",
                    byte);
      shown += escape;
    }
    bytes.remove_prefix(1);
  }
  return shown;
}

}  // namespace base
