/*
 * Judges new passwords and typed entries, and lowers their case, by plain ASCII ranges, so the
 * locale plays no part. The length limits are applied only to new passwords here; the test of an
 * entry's case form looks at letters alone.
 */
#include "setting/password_rule.h"

namespace setting {

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

bool AllFrom(std::string_view text, std::size_t from, bool (*test)(char)) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (!test(text[i])) return false;
  }
  return true;
}

}  // namespace

// Letters are judged before length, so "ab1" is told of its digit, not that it is short.
std::optional<std::string> PasswordFault(std::string_view word) {
  for (const char c : word) {
    if (!IsLower(c) && !IsUpper(c)) {
      return "the password must be made of the letters a to z only";
    }
  }
  if (word.size() < kShortestPassword) {
    return "the password must have at least " + std::to_string(kShortestPassword) +
           " letters";
  }
  if (word.size() > kLongestPassword) {
    return "the password must have at most " + std::to_string(kLongestPassword) +
           " letters";
  }
  return std::nullopt;
}

std::string PasswordRuleText() {
  return "The reset password is " + std::to_string(kShortestPassword) + " to " +
         std::to_string(kLongestPassword) +
         " letters a to z; score-reset takes it\r\nin lower case, in upper case, or with a "
         "capital first letter.\r\n";
}

base::SecretText LowerCased(const std::string& secret) {
  base::SecretText lower{std::string(secret)};
  for (char& c : lower.mutable_text()) {
    if (IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsAcceptedCaseForm(std::string_view entry) {
  // AllFrom is true of an empty range, so an empty entry would otherwise pass as lower case.
  if (entry.empty()) return false;
  // "Secret" passes by the last test and "sEcret" by none.
  return AllFrom(entry, 0, IsLower) || AllFrom(entry, 0, IsUpper) ||
         (IsUpper(entry[0]) && AllFrom(entry, 1, IsLower));
}

}  // namespace setting
