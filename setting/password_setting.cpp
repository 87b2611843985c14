#include "setting/password_setting.h"

#include <errno.h>
#include <string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <optional>

#include "base/errors.h"
#include "base/hint.h"
#include "base/printable.h"
#include "base/user_names.h"
#include "setting/hash_form.h"
#include "setting/text_lines.h"
#include "setting/trusted_file.h"

namespace setting {

namespace {

// The first line of a file that score-reset-passwd writes.
constexpr std::string_view kHeader =
    "# The reset password of score-reset, kept as a hash. "
    "Change it with score-reset-passwd.";
// Editors on other systems may start the file with a byte-order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A setting file is a few lines; anything far larger is not one.
constexpr std::size_t kLargestFile = 64 * 1024;

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A line of the file, read: blank or a comment, or a key and its value.
struct Line {
  bool blank_or_comment;
  // Nothing where the line has no "=".
  std::optional<std::string_view> key;
  std::string_view value;
};

Line ReadLine(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == '#') return {true, std::nullopt, {}};
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return {false, std::nullopt, {}};
  return {false, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

// The keys a setting may hold, each at most once: a second key is one more
// row. The first is the password's, which score-reset-passwd writes.
struct Key {
  const char* name;
  // What is wrong with a value, said after the key's name; nothing where it
  // is sound.
  std::optional<std::string> (*fault)(std::string_view value);
  // Takes a sound value into the setting.
  void (*take)(PasswordSetting& setting, std::string_view value);
};

constexpr Key kKeys[] = {
    {"reset_password",
     [](std::string_view value) -> std::optional<std::string> {
       return HashFault(value);
     },
     [](PasswordSetting& setting, std::string_view value) { setting.hash = value; }},
};
constexpr std::size_t kPasswordKey = 0;

// Judges the lines of a setting file in their order, as the reader takes
// them.
class LineJudge {
 public:
  // Why the line numbered `number` is refused, given the lines before it;
  // nothing where it is taken: blank, a comment, or a known key, given for
  // the first time, with a sound value.
  std::optional<std::string> Fault(const Line& line, int number) {
    if (line.blank_or_comment) return std::nullopt;
    if (!line.key || line.key->empty()) {
      return "expected \"" + std::string(kKeys[kPasswordKey].name) + " = HASH\"";
    }
    const auto key = KeyNamed(*line.key);
    if (!key) return "unknown key \"" + base::Printable(*line.key) + "\": " + KnownKeys();
    const char* name = kKeys[*key].name;
    if (taken_on_[*key] != 0) {
      return std::string(name) + " is given again, first on line " +
             std::to_string(taken_on_[*key]);
    }
    if (auto fault = kKeys[*key].fault(line.value)) return std::string(name) + " " + *fault;
    taken_on_[*key] = number;
    return std::nullopt;
  }

  static std::optional<std::size_t> KeyNamed(std::string_view name) {
    for (std::size_t key = 0; key < std::size(kKeys); ++key) {
      if (name == kKeys[key].name) return key;
    }
    return std::nullopt;
  }

 private:
  // The line each key was taken from, or 0.
  int taken_on_[std::size(kKeys)] = {};
};

// The lines of a setting file, numbered from 1 as the reader counts them.
std::vector<std::string_view> FileLines(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return SplitLines(text);
}

}  // namespace

std::string KnownKeys() {
  std::string keys;
  for (const Key& key : kKeys) keys += (keys.empty() ? "" : ", ") + std::string(key.name);
  return (std::size(kKeys) == 1 ? "the key is " : "the keys are ") + keys;
}

PasswordSetting ParsePasswordSetting(std::string_view text,
                                     const std::string& file_name) {
  PasswordSetting setting;
  LineJudge judge;
  bool password_given = false;
  int line_number = 0;
  for (const std::string_view text_line : FileLines(text)) {
    ++line_number;
    const Line line = ReadLine(text_line);
    if (auto fault = judge.Fault(line, line_number)) {
      throw SettingError(file_name + ":" + std::to_string(line_number) + ": " + *fault);
    }
    if (line.blank_or_comment) continue;
    const std::size_t key = *LineJudge::KeyNamed(*line.key);
    kKeys[key].take(setting, line.value);
    password_given = password_given || key == kPasswordKey;
  }
  if (!password_given) {
    throw SettingError(file_name + ": no " + kKeys[kPasswordKey].name + " line");
  }
  return setting;
}

NewSettingFile MakeSettingFile(std::string_view old_text, const std::string& hash) {
  const char* password_key = kKeys[kPasswordKey].name;
  NewSettingFile file{std::string(kHeader) + "\n", {}};
  LineJudge judge;
  int line_number = 0;
  for (const std::string_view text_line : FileLines(old_text)) {
    ++line_number;
    const Line line = ReadLine(text_line);
    // The header and the password's line are the writer's own.
    if (text_line == kHeader || line.key == std::string_view(password_key)) continue;
    if (auto fault = judge.Fault(line, line_number)) {
      file.left_out.push_back({line_number, *fault});
      continue;
    }
    file.text.append(text_line);
    file.text += '\n';
  }
  file.text += std::string(password_key) + " = " + hash + "\n";
  if (file.text.size() > kLargestFile) {
    throw SettingError(std::string(kSettingFileName) + " would hold more than the " +
                       std::to_string(kLargestFile) +
                       " bytes that score-reset reads; shorten its comments");
  }
  return file;
}

namespace {

// Who can mend a setting that someone else could have written, as its
// reader is told: root, who replaces it unread; the reader, where it is the
// reader's own, with a new one; anyone else would make the shared setting
// theirs alone, and is told that root can.
std::string HowToRemake(const UntrustedFile& file) {
  if (geteuid() != 0 && file.status().st_uid == geteuid()) {
    return base::Hint("you", "make it anew",
                      "rm " + base::ShellWord(file.path()) + " && score-reset-passwd");
  }
  return RootReplacesIt();
}

// Who can set anew the password of a setting of `owner`'s that score-reset
// refuses: its owner, and root for a reader who is neither.
std::string WhoSetsItAnew(uid_t owner) {
  const std::string set = "set the password anew";
  if (owner == 0) return base::Hint(base::Person(0, "root"), set, "score-reset-passwd");
  std::string hints = base::Hint(base::Person(owner, base::Owner(owner)), set, "score-reset-passwd");
  if (geteuid() != 0 && geteuid() != owner) hints += base::Hint("root", set, "score-reset-passwd");
  return hints;
}

}  // namespace

std::string RootReplacesIt() {
  return base::Hint(base::Person(0, "root"), "replace it unread", "score-reset-passwd");
}

UntrustedSetting::UntrustedSetting(const UntrustedFile& file)
    : SettingError(std::string(file.what()) + HowToRemake(file)),
      finding_(file.what()),
      why_(file.why()),
      owner_(file.status().st_uid) {}

namespace {

// The setting file where it stands, a link that may not be followed refused
// as a SettingError.
files::MendForecast SettingAsItStands(const std::string& file_name) {
  try {
    return files::AsItStands(file_name, "cannot read " + file_name);
  } catch (const base::FileError& error) {
    throw SettingError(error.what());
  }
}

// Whether the list stands at `list_path`, or a crashed reset left it under
// a second name.
bool ListIsHere(const std::string& list_path) {
  struct stat list;
  if (lstat(list_path.c_str(), &list) == 0) return true;
  try {
    const files::MendForecast forecast = files::ForeseeMend(list_path, kRewriteTag, "");
    return forecast.target.file.has_value() || forecast.old_left_behind.has_value();
  } catch (const base::FileError&) {
    return false;
  }
}

}  // namespace

std::optional<TrustedFile> ReadSettingFile(const std::string& file_name) {
  return ReadSettingFile(file_name, SettingAsItStands(file_name));
}

std::optional<TrustedFile> ReadSettingFile(const std::string& file_name,
                                           const files::MendForecast& forecast) {
  try {
    return ReadTrustedFile(file_name, kLargestFile, forecast);
  } catch (const UntrustedFile& untrusted) {
    throw UntrustedSetting(untrusted);
  } catch (const base::FileError& error) {
    throw SettingError(error.what());
  }
}

PasswordSetting LoadPasswordSetting(const std::string& file_name) {
  return LoadPasswordSetting(file_name, SettingAsItStands(file_name));
}

PasswordSetting LoadPasswordSetting(const std::string& file_name,
                                    const files::MendForecast& forecast) {
  const auto file = ReadSettingFile(file_name, forecast);
  if (!file && forecast.old_left_behind) {
    throw SettingError(
        files::LeftAside(file_name, "score-reset-passwd", *forecast.old_left_behind));
  }
  if (!file) {
    // The setting lies beside the list: without either, this is likely not
    // the game's directory at all.
    const std::string list_path =
        (std::filesystem::path(file_name).parent_path() / kScoreListFileName).string();
    const bool list_here = ListIsHere(list_path);
    // Only one who may make files in the directory can make it, and one
    // that anyone but root makes in a directory not their own would serve
    // them alone: the others would be refused it, as another user's. So
    // root makes it there.
    const bool may_make =
        faccessat(forecast.target.directory.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
    struct stat directory;
    const bool own_directory = fstat(forecast.target.directory.get(), &directory) == 0 &&
                               (geteuid() == 0 || directory.st_uid == geteuid());
    if (!list_here) {
      throw SettingError("nothing to reset here: no " + std::string(kScoreListFileName) +
                         ", no " + file_name +
                         base::Hint("you", "run score-reset where the game keeps its " +
                                               std::string(kScoreListFileName)));
    }
    const std::string missing = "cannot read " + file_name + ": " + strerror(ENOENT);
    if (may_make && own_directory) {
      throw SettingError(missing + base::Hint("you", "set the password", "score-reset-passwd"));
    }
    throw SettingError(missing + base::Hint("root", "set the password here", "score-reset-passwd"));
  }
  try {
    PasswordSetting setting = ParsePasswordSetting(file->text, file_name);
    setting.owner = file->status.st_uid;
    return setting;
  } catch (const SettingError& error) {
    throw SettingError(error.what() + WhoSetsItAnew(file->status.st_uid));
  }
}

}  // namespace setting
