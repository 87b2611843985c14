// The password rule, in one place for both programs: what a reset password
// is, the form in which it is kept, and the case forms score-reset takes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret_text.h"

namespace setting {

// A password is made of letters a to z, this many of them at least and at
// most. Some hash methods take longer the longer the word, so score-reset
// refuses a longer entry without hashing it.
inline constexpr std::size_t kShortestPassword = 5;
inline constexpr std::size_t kLongestPassword = 64;

// Why `word` cannot be a password, or nothing when it can. Upper-case
// letters count as their lower-case ones.
std::optional<std::string> PasswordFault(std::string_view word);

// The rule as the one who sets the password is told it, in lines ended by
// CR LF.
std::string PasswordRuleText();
// What score-reset takes, as said once the password is set: one line, with
// no end. A constant, since it is said after the setting is replaced, where
// the memory may have run out.
inline constexpr char kAcceptedForms[] =
    "score-reset takes it in lower case, upper case, or with a capital first letter.";

// The password is kept in lower case: a copy of `secret` with A to Z made a
// to z, every other byte as it is.
base::SecretText LowerCased(const std::string& secret);

// Whether `entry` is in one of the three case forms that score-reset takes:
// all lower case, all upper case, or a capital first letter with the rest in
// lower case. Nothing is trimmed or folded.
bool IsAcceptedCaseForm(std::string_view entry);

}  // namespace setting
