// The setting file as score-reset-passwd replaces it: who may, what stands
// in its place, and the rewrite itself. The dialogue that asks for the word
// is the program's.
//
// A setting is the one of whoever made it: another operator's new password
// in it would lock its owner out, so only its owner or root may replace it.
// One that someone else could have written is left as it is, for the new
// hash must not land in a file that they own or may change; root takes the
// directory back instead, replacing it unread with its own, and removes,
// neither following nor opening it, a link it would not follow or a file
// that is not regular standing in its place. A directory there is never
// entered.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace setting {

// The setting found before a new one is written.
struct OldSetting {
  std::string text;
  // One that someone else could have written, which root replaces unread
  // with a setting of its own.
  bool disowned = false;
  // No setting at all stands in its place, but a link or a file that is not
  // regular, whose name root removes.
  bool name_taken_back = false;
  // What is said before the word is asked for: the password that this
  // replaces, or what root takes back; "" where neither is.
  std::string note;
};

// The setting in the current directory, read once what a crashed rewrite
// left is mended. Throws SettingError where no new setting may be written
// here, saying why and how that may be mended.
OldSetting FindOldSetting();

// How a setting that cannot be read as it stands here may be mended, said
// after the refusal of one who runs score-reset, `found` being what stands
// at its name: root's hint to replace it unread, where root's
// score-reset-passwd takes back what stands there (a link it would not
// follow, a file that is not regular), root's hint to remove a directory
// there, or "" where neither helps. Throws nothing but std::bad_alloc.
std::string HowToTakeBack(const std::optional<struct stat>& found);

// Throws SettingError where writing a new setting will fail whatever word is
// given: a directory that takes no new file from this user, a file system
// mounted read-only, a removed directory.
void CheckSurelyWritable(const OldSetting& old);

// Replaces the setting whole by `text`. Throws SettingError, or FileError
// from the rewrite, naming what failed.
void ReplaceSetting(const OldSetting& old, const std::string& text);

}  // namespace setting
