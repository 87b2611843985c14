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

// The characters that show nothing or move what others show: Unicode's
// format characters (General Category Cf: the bidirectional controls, the
// zero-width ones, the byte-order mark, the soft hyphen, the tags ...) and
// its line and paragraph separators (Zl, Zp), as Unicode 15.0 has them. A
// name holding one could make a message read otherwise than it is. The test
// checks this table against ICU's categories, every code point of them.
constexpr struct {
  char32_t first;
  char32_t last;
} kHiddenCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// The code point of a well-formed UTF-8 sequence.
char32_t CodePoint(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead;
  char32_t point = lead & (0x7F >> character.size());
  for (std::size_t i = 1; i < character.size(); ++i) {
    point = (point << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
  }
  return point;
}

bool IsHidden(std::string_view character) {
  const char32_t point = CodePoint(character);
  for (const auto& range : kHiddenCharacters) {
    if (point >= range.first && point <= range.last) return true;
  }
  return false;
}

}  // namespace

bool IsPrintableKey(std::string_view key) {
  return !key.empty() && PrintableLength(key) == key.size();
}

namespace {

bool IsShellSafe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

}  // namespace

std::string ShellWord(std::string_view bytes) {
  const std::string lead = !bytes.empty() && bytes.front() == '-' ? "./" : "";
  bool safe = !bytes.empty();
  for (const char c : bytes) safe = safe && IsShellSafe(c);
  if (safe) return lead + std::string(bytes);
  std::string word = lead;
  bool quoted = false;
  const auto quote = [&](bool open) {
    if (quoted != open) word += '\'';
    quoted = open;
  };
  while (!bytes.empty()) {
    const std::size_t length = PrintableLength(bytes);
    if (length > 0 && !IsHidden(bytes.substr(0, length))) {
      if (bytes.front() == '\'') {
        quote(false);
        word += "\\'";
      } else {
        quote(true);
        word.append(bytes.substr(0, length));
      }
      bytes.remove_prefix(length);
      continue;
    }
    quote(false);
    char escape[8];
    std::snprintf(escape, sizeof escape, "$'\\%03o'", static_cast<unsigned char>(bytes.front()));
    word += escape;
    bytes.remove_prefix(1);
  }
  quote(false);
  return word.empty() ? "''" : word;
}

std::string Printable(std::string_view bytes) {
  std::string shown;
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    const std::size_t length = PrintableLength(bytes);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (length > 0 && !IsHidden(bytes.substr(0, length))) {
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
