/*
 * Judges UTF-8 sequences by their first two bytes, where every malformed range shows.
 */
#include "base/utf8.h"

namespace base {

std::size_t Utf8Length(unsigned char lead) {
  // 0xC0 and 0xC1 could only lead overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool SecondByteFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    // F4 8F BF BF is U+10FFFF, the last code point.
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return IsContinuation(second);
  }
}

}  // namespace base
