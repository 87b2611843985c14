// Whether a setting's value is a whole password hash that is safe to check:
// of a method that libxcrypt rates as strong, with a cost from its own default
// up to about a second and 64 MiB of work, read from the value's parameters
// without computing anything. A value that is cut short, padded or of a cost
// out of bounds would otherwise refuse every entry, or make each check take
// minutes and gigabytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace setting {

// The most memory that checking a hash of any method taken needs.
inline constexpr int kMostHashMemoryMib = 64;

// What is wrong with `hash`, said after "reset_password ", or nothing when
// it is sound.
std::optional<std::string> HashFault(std::string_view hash);

// The memory that checking `hash` (a sound one, or a method and its salt)
// takes beyond the program's own: 128 r N bytes for yescrypt, read from its
// parameters; next to none for the other methods.
std::uint64_t HashMemoryBytes(std::string_view hash);

}  // namespace setting
