// The names that both programs use: the files of a game's directory, and the
// mark on the names of their rewrites.
#pragma once

namespace setting {

// The score list, which the setting lies beside.
inline constexpr char kScoreListFileName[] = "score.seq";
inline constexpr char kSettingFileName[] = "score-reset.conf";
// Marks the names that both programs give their files for the moments of a
// rewrite (files/replacement_file.h).
inline constexpr char kRewriteTag[] = "score-reset";

}  // namespace setting
