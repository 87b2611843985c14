#include "setting/setting_replacement.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>

#include "base/errors.h"
#include "base/hint.h"
#include "base/printable.h"
#include "base/user_names.h"
#include "files/files.h"
#include "setting/file_names.h"
#include "setting/password_setting.h"

namespace setting {

namespace {

// Throws SettingError unless this user may replace a setting of `owner`'s.
void CheckReplaceable(uid_t owner) {
  const uid_t me = geteuid();
  if (me == 0 || owner == me) return;
  throw SettingError(
      "cannot replace " + std::string(kSettingFileName) + ": it is " + base::DescribeUser(owner) +
      "'s" +
      (owner != 0 ? base::Hint(base::Owner(owner), "replace it", "score-reset-passwd") : "") +
      base::Hint("root", "replace it", "score-reset-passwd"));
}

// Whether the symbolic link `status` at the setting's name here is one that
// is followed.
bool FollowedHere(const struct stat& status) {
  const std::string context = std::string("cannot read ") + kSettingFileName;
  const base::UniqueFd here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!here.valid()) throw base::PosixError<base::FileError>(context, errno);
  const base::UniqueFd link(
      openat(here.get(), kSettingFileName, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!link.valid()) return false;
  try {
    files::CheckLinkFollowable(here, "", kSettingFileName, link, status, true, context);
    return true;
  } catch (const base::FileError&) {
    return false;
  }
}

// What root's score-reset-passwd does with what stands at the setting's
// name here, when it cannot be read as a setting.
enum class TakeBack {
  kNothing,    // nothing there, or a regular file: refused as it is
  kDirectory,  // never entered nor removed
  kRootsLink,  // a link of root's own, which is followed: what it led to was refused
  kName,       // a link it would not follow, or a file that is not regular: removed
};

TakeBack WhatRootTakesBack(const struct stat& found) {
  if (S_ISDIR(found.st_mode)) return TakeBack::kDirectory;
  if (S_ISREG(found.st_mode)) return TakeBack::kNothing;
  // Only what was refused is taken back: a link of root's own here, which
  // is followed, led to what was, and that may lie outside this directory.
  if (S_ISLNK(found.st_mode) && FollowedHere(found)) return TakeBack::kRootsLink;
  return TakeBack::kName;
}

// Whether a setting's `text` holds a password that score-reset takes.
bool HoldsAPassword(const std::string& text) {
  try {
    ParsePasswordSetting(text, kSettingFileName);
    return true;
  } catch (const SettingError&) {
    return false;
  }
}

// How root's score-reset-passwd mends what a link of its own here led to,
// which it leaves, since that may lie outside this directory: the link
// removed, and the setting made here.
std::string RootsLinkIsFollowed() {
  char target[4096];
  const ssize_t length = readlink(kSettingFileName, target, sizeof target);
  const std::string to =
      length > 0 && static_cast<std::size_t>(length) < sizeof target
          ? " to " + base::ShellWord(std::string_view(target, static_cast<std::size_t>(length)))
          : "";
  return base::Hint("you", "remove your link" + to + " and set the password here",
                    "rm " + base::ShellWord(kSettingFileName) + " && score-reset-passwd");
}

// The hint of a directory in the setting's place: a setting that anyone but
// root made there would be theirs alone, and lock out the others, so it is
// root's to remove, and never removed unseen.
std::string RootRemovesTheDirectory() {
  return base::Hint(base::Person(0, "root"), "look inside it, then remove it and set the password",
                    "rm -r " + base::ShellWord(kSettingFileName) + " && score-reset-passwd");
}

// Throws SettingError where a crashed rewrite of another user's left the
// setting under its second name alone: a new one made here would take the
// place of one that others use, and only root may put it back.
void RefuseALeftAsideSetting() {
  const std::string context = std::string("cannot read ") + kSettingFileName;
  const files::MendForecast forecast = files::ForeseeMend(kSettingFileName, kRewriteTag, context);
  if (!forecast.target.file && forecast.old_left_behind) {
    throw SettingError(
        files::LeftAside(kSettingFileName, "score-reset-passwd", *forecast.old_left_behind));
  }
}

}  // namespace

std::string HowToTakeBack(const std::optional<struct stat>& found) {
  if (!found) return "";
  TakeBack take_back;
  try {
    take_back = WhatRootTakesBack(*found);
  } catch (const base::FileError&) {
    // The directory could not even be opened: the refusal says enough.
    return "";
  }
  switch (take_back) {
    case TakeBack::kName:
      return RootReplacesIt();
    case TakeBack::kDirectory:
      return RootRemovesTheDirectory();
    case TakeBack::kNothing:
    case TakeBack::kRootsLink:
      break;
  }
  return "";
}

OldSetting FindOldSetting() {
  OldSetting old;
  try {
    // What a crashed rewrite left is mended first: the old setting may be
    // waiting under its second name.
    files::MendInterruptedRewrites(kSettingFileName, kRewriteTag);
    RefuseALeftAsideSetting();
    if (auto old_file = ReadSettingFile(kSettingFileName)) {
      CheckReplaceable(old_file->status.st_uid);
      if (HoldsAPassword(old_file->text)) {
        old.note = "this replaces " + base::DescribeUser(old_file->status.st_uid) +
                   "'s password in " + kSettingFileName;
      }
      old.text = std::move(old_file->text);
    }
  } catch (const UntrustedSetting& untrusted) {
    if (geteuid() != 0) throw;
    // What a link of root's own here led to may lie outside this directory:
    // only a name here is taken back.
    if (struct stat found; lstat(kSettingFileName, &found) == 0 && S_ISLNK(found.st_mode)) {
      throw SettingError(untrusted.finding() + RootsLinkIsFollowed());
    }
    old.note = std::string("not reading ") + kSettingFileName + ": " + untrusted.why();
    old.disowned = true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    // A SettingError or a FileError, from the reading or from the mending.
    // What stands in the setting's place says what may be done: root takes
    // back a symbolic link or a file that is not regular (a FIFO, say); a
    // directory is never entered here.
    struct stat found;
    if (lstat(kSettingFileName, &found) < 0) throw SettingError(error.what());
    const TakeBack take_back = WhatRootTakesBack(found);
    if (take_back == TakeBack::kDirectory) {
      throw SettingError(error.what() + RootRemovesTheDirectory());
    }
    if (take_back == TakeBack::kNothing) throw SettingError(error.what());
    if (geteuid() != 0) {
      throw SettingError(error.what() +
                         (take_back == TakeBack::kName ? RootReplacesIt() : std::string()));
    }
    if (take_back == TakeBack::kRootsLink) {
      throw SettingError(base::FirstLine(error.what()) + RootsLinkIsFollowed());
    }
    // Said as why it is removed: "it is a link of op2's".
    const std::string refused = base::FirstLine(error.what());
    const std::string named = std::string(kSettingFileName) + ": ";
    const auto why = refused.find(named);
    old.note = std::string("removing ") + kSettingFileName + ": " +
               (why == std::string::npos ? refused : refused.substr(why + named.size()));
    old.disowned = true;
    old.name_taken_back = true;
  }
  return old;
}

void CheckSurelyWritable(const OldSetting& old) {
  try {
    const files::ResolvedPath place =
        old.name_taken_back
            // Only the directory counts: the name is replaced, not followed.
            ? files::ResolvedPath{base::UniqueFd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)),
                                  kSettingFileName, std::nullopt}
            : files::ResolvePath(kSettingFileName, std::string("cannot write ") + kSettingFileName);
    // The new file is at least the old one's kept lines and an empty
    // password's line: the hash only adds to it.
    files::CheckSurelyReplaceable(
        place, std::string(place.file ? "cannot rewrite " : "cannot write ") + kSettingFileName,
        MakeSettingFile(old.text, "").text.size());
  } catch (const base::FileError& error) {
    throw SettingError(error.what());
  }
}

void ReplaceSetting(const OldSetting& old, const std::string& text) {
  if (old.name_taken_back && unlink(kSettingFileName) < 0 && errno != ENOENT) {
    throw base::PosixError<base::FileError>(std::string("cannot remove ") + kSettingFileName,
                                            errno);
  }
  // A new setting is the user's alone, but for the group that shares a
  // set-group-ID directory, the classic games directory, whose operators must
  // read it; an old one keeps its owner, group and read bits, but nobody else
  // may change it.
  files::ReplacementFile file(kSettingFileName, kRewriteTag,
                              {.new_file = 0600,
                               .new_file_shared = 0640,
                               .cleared_from_old = S_IWGRP | S_IWOTH,
                               .old_disowned = old.disowned});
  // The setting found now, whose owner the new one takes, may not be the one
  // read at the start: it is trusted only as that one was.
  if (file.old_file() && !old.disowned) {
    CheckTrusted(kSettingFileName, *file.old_file());
    CheckReplaceable(file.old_file()->st_uid);
  }
  file.Write(text);
  file.Commit();
}

}  // namespace setting
