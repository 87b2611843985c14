/*
 * Takes its facts with lstat and readlink, where a failed call just leaves the field empty, and
 * later words the list's name from them without looking at the disk again.
 */
#include "reset/game_directory.h"

#include <unistd.h>

#include "base/printable.h"
#include "setting/file_names.h"

namespace reset {

GameDirectory FindGameDirectory() {
  GameDirectory game;
  game.list_name = setting::kScoreListFileName;
  game.setting_name = setting::kSettingFileName;
  game.runner = geteuid();
  if (struct stat found; lstat(game.setting_name.c_str(), &found) == 0) game.at_setting = found;
  char target[4096];
  const ssize_t length = readlink(game.list_name.c_str(), target, sizeof target);
  // readlink cuts a long target without saying so, so a full buffer is taken as no link: 4095
  // bytes are kept, 4096 are dropped.
  if (length >= 0 && static_cast<std::size_t>(length) < sizeof target) {
    game.list_link = std::string(target, static_cast<std::size_t>(length));
  }
  return game;
}

std::string DescribeList(const GameDirectory& game) {
  if (!game.list_link) return game.list_name;
  return game.list_name + " (a link to " + base::ShellWord(*game.list_link) + ")";
}

}  // namespace reset
