// Password hashes made with libxcrypt at its default cost, the cheapest that
// score-reset takes, for tests.
#pragma once

#include <string>

namespace testing_support {

std::string TestHash(const std::string& word);
// A score-reset.conf that holds the hash of `word`.
std::string SettingFor(const std::string& word);
// The same with the cheapest hash that score-reset takes (bcrypt at cost 5),
// for sweeps that check the password in every state.
std::string QuickSettingFor(const std::string& word);

}  // namespace testing_support
