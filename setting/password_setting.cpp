#include "setting/password_setting.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "console/shared/console_errors.h"
#include "console/shared/printable.h"
#include "console/files/trusted_file.h"
#include "setting/hash_form.h"
#include "setting/text_lines.h"

namespace setting {

namespace {

constexpr char kKey[] = "reset_password";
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

// Why a line that is neither blank nor a comment is refused, whatever else
// the file holds; nothing for the password's line.
std::optional<std::string> LineFault(const Line& line) {
  if (!line.key || line.key->empty()) {
    return std::string("expected \"") + kKey + " = HASH\"";
  }
  if (*line.key != kKey) {
    return "unknown key \"" + console::Printable(*line.key) + "\": the one key is " + kKey;
  }
  return std::nullopt;
}

// The lines of a setting file, numbered from 1 as the reader counts them.
std::vector<std::string_view> FileLines(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return SplitLines(text);
}

}  // namespace

PasswordSetting ParsePasswordSetting(std::string_view text,
                                     const std::string& file_name) {
  std::optional<PasswordSetting> taken;
  int setting_line = 0;
  int line_number = 0;
  for (const std::string_view text_line : FileLines(text)) {
    ++line_number;
    const Line line = ReadLine(text_line);
    if (line.blank_or_comment) continue;

    const std::string where =
        file_name + ": line " + std::to_string(line_number) + ": ";
    if (auto fault = LineFault(line)) throw SettingError(where + *fault);
    if (taken) {
      throw SettingError(where + kKey + " is given again (first on line " +
                         std::to_string(setting_line) + ")");
    }
    PasswordSetting found{std::string(line.value)};
    if (auto fault = HashFault(found.hash)) {
      throw SettingError(where + kKey + " " + *fault +
                         "; set it with score-reset-passwd");
    }
    taken = std::move(found);
    setting_line = line_number;
  }
  if (!taken) {
    throw SettingError(file_name + ": no " + kKey +
                       " line; set it with score-reset-passwd");
  }
  return *taken;
}

NewSettingFile MakeSettingFile(std::string_view old_text, const std::string& hash) {
  NewSettingFile file{std::string(kHeader) + "\n", {}};
  int line_number = 0;
  for (const std::string_view text_line : FileLines(old_text)) {
    ++line_number;
    const Line line = ReadLine(text_line);
    if (text_line == kHeader || line.key == std::string_view(kKey)) continue;
    if (!line.blank_or_comment) {
      // Any other key, or no key at all: the reader's fault with it.
      file.left_out.push_back({line_number, *LineFault(line)});
      continue;
    }
    file.text.append(text_line);
    file.text += '\n';
  }
  file.text += std::string(kKey) + " = " + hash + "\n";
  if (file.text.size() > kLargestFile) {
    throw SettingError(std::string(kSettingFileName) + " would hold more than the " +
                       std::to_string(kLargestFile) +
                       " bytes that score-reset reads; shorten its comments");
  }
  return file;
}

UntrustedSetting::UntrustedSetting(const console::UntrustedFile& file)
    : SettingError(std::string(file.what()) +
                   "; nothing makes it trusted as it stands: as root, run "
                   "score-reset-passwd, which replaces it unread, or remove it (rm " +
                   file.path() + ") and run score-reset-passwd as the user who "
                   "should own it"),
      finding_(file.what()),
      owner_(file.status().st_uid) {}

std::optional<console::TrustedFile> ReadSettingFile(const std::string& file_name) {
  try {
    return console::ReadTrustedFile(file_name, kLargestFile);
  } catch (const console::UntrustedFile& untrusted) {
    throw UntrustedSetting(untrusted);
  } catch (const console::FileError& error) {
    throw SettingError(error.what());
  }
}

PasswordSetting LoadPasswordSetting(const std::string& file_name) {
  const auto file = ReadSettingFile(file_name);
  if (!file) {
    // The setting lies beside the list: without either, this is likely not
    // the game's directory at all.
    struct stat list;
    const std::string list_path =
        (std::filesystem::path(file_name).parent_path() / kScoreListFileName).string();
    const bool list_here = lstat(list_path.c_str(), &list) == 0;
    throw SettingError(
        "cannot read " + file_name + ": " + strerror(ENOENT) +
        (list_here ? std::string("; make it with score-reset-passwd, run in this "
                                 "directory, which holds ") +
                         kScoreListFileName
                   : std::string(", and there is no ") + kScoreListFileName +
                         " here either: run score-reset in the directory that "
                         "holds the game's " + kScoreListFileName +
                         ", and make the setting there with score-reset-passwd"));
  }
  PasswordSetting setting = ParsePasswordSetting(file->text, file_name);
  setting.owner = file->status.st_uid;
  return setting;
}

}  // namespace setting
