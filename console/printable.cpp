/*
 * Works through the bytes from the left, copying a printable character whole and escaping anything
 * else one byte at a time.
 */
#include "console/printable.h"

#include <cstdio>

#include "console/key_decoder.h"

namespace console {

std::string Printable(std::string_view bytes) {
  std::string shown;
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes.front());
    const std::size_t length = PrintableLength(bytes);
    // Tested before the length, since a backslash is printable and would be copied undoubled.
    if (byte == '\\') {
      shown += "\\\\";
    } else if (length > 0) {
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

}  // namespace console
