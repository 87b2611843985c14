#pragma once

#include "console/console_services.h"
#include "setting/file_names.h"

namespace reset {

struct ScoreRecord {
  console::Text name;
  long score = 0;
};

using setting::kScoreListFileName;

// How many entries a reset list holds.
inline constexpr int kEntries = 10;

// Replaces the whole score list with kEntries placeholder entries, name "xx"
// and score 0. The list is never read.
void ResetScoreList(console::ConsoleServices& console);

}  // namespace reset
