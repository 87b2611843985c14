/*
 * Turns a setting file on disk into a password hash, or throws SettingError saying why not.
 * Loading goes in a fixed order: the read takes the text and the file's status through one open
 * descriptor, the owner and mode are judged from that status, and only then is the text parsed.
 * Parsing touches no file, and the setting it returns owns its hash, so the text may be dropped
 * afterwards.
 */
#include "reset/password_setting.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <cstdio>

#include "console/console_errors.h"
#include "console/printable.h"
#include "console/resolved_path.h"
#include "console/unique_fd.h"
#include "reset/hash_form.h"
#include "reset/text_lines.h"

namespace reset {

namespace {

constexpr char kKey[] = "reset_password";
// A setting file is a few lines; anything far larger is not one.
constexpr std::size_t kLargestFile = 64 * 1024;

// Strips spaces and tabs only. The result is a view into the same characters, so it must not
// outlive them; text that is all blanks gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

PasswordSetting ParsePasswordSetting(std::string_view text,
                                     const std::string& file_name) {
  std::optional<PasswordSetting> setting;
  int setting_line = 0;
  int line_number = 0;
  // Editors on other systems may start the file with a byte-order mark.
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Left in place, the mark would stick to the first line's key, or hide its '#', and get that
  // line refused.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  for (std::string_view line : SplitLines(text)) {
    // Counted before blank lines and comments are skipped, so the number in a message is the
    // line's place in the file.
    ++line_number;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;

    const std::string where =
        file_name + ": line " + std::to_string(line_number) + ": ";
    const auto equals = line.find('=');
    // A line such as "= x" gives an empty key and gets the same message as a line with no '='.
    const std::string_view key =
        Trim(line.substr(0, equals == std::string_view::npos ? 0 : equals));
    if (equals == std::string_view::npos || key.empty()) {
      throw SettingError(where + "expected \"" + kKey + " = HASH\"");
    }
    if (key != kKey) {
      throw SettingError(where + "unknown key \"" + console::Printable(key) + "\"");
    }
    if (setting) {
      throw SettingError(where + kKey + " is given again (first on line " +
                         std::to_string(setting_line) + ")");
    }
    // Only the first '=' splits the line, and a '#' after it starts no comment: "reset_password =
    // ab # c" gives the value "ab # c".
    PasswordSetting found{std::string(Trim(line.substr(equals + 1)))};
    if (auto fault = HashFault(found.hash)) {
      throw SettingError(where + kKey + " " + *fault +
                         "; set it with score-reset-passwd");
    }
    setting = std::move(found);
    setting_line = line_number;
  }
  if (!setting) {
    throw SettingError(file_name + ": no " + kKey +
                       " line; set it with score-reset-passwd");
  }
  return *setting;
}

// An empty result comes only from the path lookup finding no file; one that disappears between the
// lookup and openat is thrown as an error instead.
std::optional<SettingFile> ReadSettingFileIfAny(const std::string& file_name) {
  const std::string context = "cannot read " + file_name;
  console::ResolvedPath path;
  try {
    path = console::ResolvePath(file_name);
  } catch (const console::FileError& error) {
    throw SettingError(context + ": " + error.what());
  }
  if (!path.file) return std::nullopt;
  // Not following a link, and non-blocking, so that a FIFO in the setting's
  // place cannot hang the start.
  const console::UniqueFd fd(openat(path.directory.get(), path.name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK |
                                        O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) throw console::PosixError<SettingError>(context, errno);
  SettingFile file;
  // Asked of the descriptor and not of the name, so the status belongs to the very file read
  // below, even if the name is given to another meanwhile.
  if (fstat(fd.get(), &file.status) < 0) {
    throw console::PosixError<SettingError>(context, errno);
  }
  // A directory can be opened read-only, so openat lets it through and it has to be caught here.
  if (S_ISDIR(file.status.st_mode)) {
    throw console::PosixError<SettingError>(context, EISDIR);
  }
  if (!S_ISREG(file.status.st_mode)) {
    throw SettingError(context + ": not a regular file");
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw console::PosixError<SettingError>(context, errno);
    if (n == 0) break;
    file.text.append(buffer, static_cast<std::size_t>(n));
    // Counts the bytes really read, not the size in the status, so a file that grows during the
    // read is still bounded: 65536 bytes pass, 65537 do not.
    if (file.text.size() > kLargestFile) {
      throw SettingError(file_name + ": too large for a setting file");
    }
  }
  return file;
}

SettingFile ReadSettingFile(const std::string& file_name) {
  if (auto file = ReadSettingFileIfAny(file_name)) return std::move(*file);
  throw console::PosixError<SettingError>("cannot read " + file_name, ENOENT);
}

void CheckSettingIsTrusted(const std::string& file_name, const struct stat& status) {
  // As a login program trusts its files: only when nobody but root or the
  // user running the program could have written it.
  const std::string untrusted = file_name + " is not trusted: ";
  if (status.st_uid != 0 && status.st_uid != geteuid()) {
    throw SettingError(untrusted + "it belongs to " +
                       console::DescribeUser(status.st_uid) +
                       ", and only root or the user running the program, " +
                       console::DescribeUser(geteuid()) +
                       ", may own it; mend it with: chown root " + file_name);
  }
  // Either write bit is enough to refuse: 0664 has the group's and fails, 0644 has neither and
  // passes.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    // The mask drops the file type bits, leaving at most four octal digits, which fit the buffer
    // with their ending null.
    std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
    throw SettingError(untrusted + "users other than its owner may change it (mode " +
                       mode + "); mend it with: chmod go-w " + file_name);
  }
}

PasswordSetting LoadPasswordSetting(const std::string& file_name) {
  const SettingFile file = ReadSettingFile(file_name);
  CheckSettingIsTrusted(file_name, file.status);
  return ParsePasswordSetting(file.text, file_name);
}

}  // namespace reset
