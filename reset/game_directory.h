// What a run is about, found once as it starts: the names of the list and of
// the setting in the current directory, who runs the program, and what
// stands at each name. The judgement before the title, the run,
// --check and their messages take these facts from here; each name is
// resolved from the current directory by the files layer, whose rule for
// links walks from there.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace reset {

struct GameDirectory {
  std::string list_name;
  std::string setting_name;
  uid_t runner = 0;
  // What stands at the setting's name, not followed; none where nothing
  // does.
  std::optional<struct stat> at_setting;
  // Where a symbolic link stands at the list's name, what it names.
  std::optional<std::string> list_link;
};

// The current directory as a game's.
GameDirectory FindGameDirectory();

// The list as messages name it: "score.seq", or "score.seq (a link to
// TARGET)".
std::string DescribeList(const GameDirectory& game);

}  // namespace reset
