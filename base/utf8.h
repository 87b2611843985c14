// The shape of UTF-8, as the keyboard sends it and as messages show it.
#pragma once

#include <cstddef>

namespace base {

// Whether the byte continues a sequence rather than leading one.
constexpr bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of a UTF-8 sequence by its lead byte, or 0 for a byte that
// cannot lead one.
std::size_t Utf8Length(unsigned char lead);

// Whether `second` may follow `lead`: the ranges leave out overlong forms,
// surrogates and code points past U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second);

}  // namespace base
