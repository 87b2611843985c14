// What a score list is, all in one place: how many entries a reset one
// holds, the mode a new one is made with and the mark on the names of its
// rewrites. A record's bytes are the console's (WriteRecordLine).
#pragma once

#include "console/console_services.h"
#include "files/replacement_file.h"
#include "setting/file_names.h"

namespace reset {

struct ScoreRecord {
  base::Text name;
  long score = 0;
};

using setting::kScoreListFileName;

// How many entries a reset list holds, and the entry it holds them of.
inline constexpr int kEntries = 10;
inline constexpr const char* kPlaceholderName = "xx";
inline constexpr long kPlaceholderScore = 0;

// A list made anew is any new file, but in a set-group-ID directory, the
// classic games directory: there the game and the operators, its group,
// write it, whatever the umask of whoever made it. One that was there keeps
// its mode.
inline constexpr files::FileMode kListMode = {.new_file = std::nullopt, .new_file_shared = 0664};

// Marks the names of the list's rewrites as score-reset's.
inline constexpr const char* kListRewriteTag = setting::kRewriteTag;

// How many bytes a reset list takes.
std::size_t ResetListBytes();

// Replaces the whole score list with kEntries placeholder entries. The list
// is never read.
void ResetScoreList(console::ConsoleServices& console);

}  // namespace reset
