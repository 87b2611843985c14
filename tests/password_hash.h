// Password hashes made with libxcrypt at the cheapest cost, for tests.
#pragma once

#include <string>

namespace testing_support {

std::string CheapHash(const std::string& word);
// A score-reset.conf that holds the hash of `word`.
std::string SettingFor(const std::string& word);

}  // namespace testing_support
