// Bytes from a file, an argument or the environment, made safe to show in a
// message: a control byte or a byte that is not part of a well-formed UTF-8
// character could move the cursor, clear the screen or set the window title.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Printable ASCII and well-formed UTF-8 characters stay as they are; a
// backslash is doubled; control bytes become octal escapes ("\033") and every
// other byte a hexadecimal one ("\x9b"), the bytes of the C1 controls and of
// the characters that show nothing or reorder text (Unicode's format
// characters and its line and paragraph separators) included.
std::string Printable(std::string_view bytes);

// `bytes` as one shell word that names exactly them, for a command that a
// message gives to be pasted, as coreutils quotes file names: as they stand
// where every byte is one that no shell treats specially (letters, digits
// and _@%+=:,./-), otherwise in single quotes, a quote itself as \' between
// them, and a byte that Printable would escape as $'\ooo', which bash, zsh
// and ksh take (dash does not: Debian's interactive shell is bash). A word
// that begins with - is given ./ before it, so that no command takes it for
// an option.
std::string ShellWord(std::string_view bytes);

// The length of the printable character at the front of `bytes`, printable
// ASCII or a well-formed UTF-8 sequence of a character outside the C1
// controls, or 0 when there is none.
std::size_t PrintableLength(std::string_view bytes);
// A key that stands for one such character, to be typed.
bool IsPrintableKey(std::string_view key);

}  // namespace base
