// The names of the files in a game's directory, as the programs name them.
// The tests build their paths and the messages they expect from these, so
// that a new name turns red only the test that spells it as a person sees it
// (game_files_test.cpp).
#pragma once

#include <string>

#include "setting/file_names.h"

namespace testing_support {

// The score list.
inline const std::string kList = setting::kScoreListFileName;
// The setting that holds the password's hash, beside the list.
inline const std::string kSetting = setting::kSettingFileName;

}  // namespace testing_support
