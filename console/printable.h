// Bytes from a file, an argument or the environment, made safe to show in a
// message: a control byte or a byte that is not part of a well-formed UTF-8
// character could move the cursor, clear the screen or set the window title.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Printable ASCII and well-formed UTF-8 characters stay as they are; a
// backslash is doubled; control bytes become octal escapes ("\033") and every
// other byte a hexadecimal one ("\x9b").
std::string Printable(std::string_view bytes);

}  // namespace console
