#include "reset/password_setting.h"

#include <crypt.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace reset {

namespace {

constexpr char kKey[] = "reset_password";
// A setting file is a few lines; anything far larger is not one.
constexpr std::size_t kLargestFile = 64 * 1024;

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Only methods that libxcrypt deems fit for new hashes are taken: a plain
// word, DES or MD5 would let the password be read back or guessed.
std::optional<std::string> HashFault(const std::string& hash) {
  if (hash.empty()) return "is empty";
  // The shortest hash of any method is a traditional DES one of 13 letters;
  // a plain word would otherwise pass as a DES salt.
  if (hash.front() != '$' && hash.size() < 13) return "is not a password hash";
  switch (crypt_checksalt(hash.c_str())) {
    case CRYPT_SALT_OK:
      return std::nullopt;
    case CRYPT_SALT_METHOD_LEGACY:
    case CRYPT_SALT_METHOD_DISABLED:
    case CRYPT_SALT_TOO_CHEAP:
      return "uses a hashing method too weak to keep a password";
    default:
      return "is not a password hash";
  }
}

}  // namespace

PasswordSetting ParsePasswordSetting(std::string_view text,
                                     const std::string& file_name) {
  std::optional<PasswordSetting> setting;
  int setting_line = 0;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;

    const std::string where =
        file_name + ": line " + std::to_string(line_number) + ": ";
    const auto equals = line.find('=');
    const std::string_view key =
        Trim(line.substr(0, equals == std::string_view::npos ? 0 : equals));
    if (equals == std::string_view::npos || key.empty()) {
      throw SettingError(where + "expected \"" + kKey + " = HASH\"");
    }
    if (key != kKey) {
      throw SettingError(where + "unknown key \"" + std::string(key) + "\"");
    }
    if (setting) {
      throw SettingError(where + kKey + " is given again (first on line " +
                         std::to_string(setting_line) + ")");
    }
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

std::string ReadSettingFile(const std::string& file_name) {
  // Non-blocking, so that a FIFO in the setting's place cannot hang the start.
  const int fd =
      open(file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    throw SettingError("cannot read " + file_name + ": " + strerror(errno));
  }
  struct stat status;
  if (fstat(fd, &status) < 0) {
    const int error = errno;
    close(fd);
    throw SettingError("cannot read " + file_name + ": " + strerror(error));
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    throw SettingError("cannot read " + file_name + ": " +
                       (S_ISDIR(status.st_mode) ? strerror(EISDIR)
                                                : "not a regular file"));
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      throw SettingError("cannot read " + file_name + ": " + strerror(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kLargestFile) {
      close(fd);
      throw SettingError(file_name + ": too large for a setting file");
    }
  }
  close(fd);
  return text;
}

PasswordSetting LoadPasswordSetting(const std::string& file_name) {
  return ParsePasswordSetting(ReadSettingFile(file_name), file_name);
}

}  // namespace reset
