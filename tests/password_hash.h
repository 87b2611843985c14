// Password hashes made with libxcrypt at its default cost, the cheapest that
// score-reset takes, for tests.
#pragma once

#include <string>

namespace testing_support {

std::string TestHash(const std::string& word);
// A score-reset.conf that holds the hash of `word`.
std::string SettingFor(const std::string& word);

}  // namespace testing_support
