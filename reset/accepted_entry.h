#pragma once

#include "console/console_services.h"
#include "reset/password_setting.h"

namespace reset {

// The entry is accepted when it is the password word in one of three case
// forms (all lower case, all upper case, or a capital first letter with the
// rest in lower case) and nothing else: no other mixture of case, nothing
// trimmed or folded.
bool IsAcceptedEntry(const console::Text& entry, const PasswordSetting& setting);

}  // namespace reset
