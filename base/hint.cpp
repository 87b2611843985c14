/*
 * Builds messages as plain strings in which the first newline parts the first line from the hints.
 */
#include "base/hint.h"

#include <unistd.h>

#include <algorithm>

#include "base/user_names.h"

namespace base {

std::string Hint(const std::string& who, const std::string& what, const std::string& command) {
  return "\nhint: " + who + " can " + what + (command.empty() ? "" : ": " + command);
}

std::string Person(uid_t user, const std::string& role) {
  // Tested before the role, so root reading a hint meant for root sees "you".
  if (user == geteuid()) return "you";
  if (!role.empty()) return role;
  return DescribeUser(user);
}

std::string Owner(uid_t owner) { return DescribeUser(owner) + ", who owns it,"; }

std::string FirstLine(const std::string& message) {
  return message.substr(0, message.find('\n'));
}

std::string AddToFirstLine(const std::string& message, const std::string& words) {
  std::string said = message;
  // Without a newline find gives npos, where insert would throw; min turns that into the end.
  said.insert(std::min(said.find('\n'), said.size()), words);
  return said;
}

}  // namespace base
