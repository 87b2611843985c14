#pragma once

#include <stdexcept>

#include "console/console_services.h"
#include "setting/password_setting.h"

namespace reset {

// The entry is accepted when it is the password word in one of the case
// forms that the password rule takes (setting/password_rule.h), and nothing
// else.
// Throws CheckError when the hash cannot be computed (no memory for it, or
// any other failure of crypt): not knowing is not a refusal.
bool IsAcceptedEntry(const base::Text& entry, const setting::PasswordSetting& password);

class CheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace reset
