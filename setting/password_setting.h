// The setting reset_password, kept as a crypt(3) hash of the password word in
// lower case in score-reset.conf, beside the score list:
//
//   # a comment
//   reset_password = $y$j9T$...
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "setting/trusted_file.h"
#include "setting/file_names.h"

namespace setting {

struct PasswordSetting {
  std::string hash;
  // Who owns the file it was read from.
  uid_t owner = 0;
};

// The hint that a setting root takes back is replaced unread by root's own:
// "root can", or to root "you can".
std::string RootReplacesIt();

class SettingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A setting that someone else could have written (setting/trusted_file.h),
// of which nothing was read. The message's hint is the one mend there is:
// a new setting, made by whoever should own it.
class UntrustedSetting : public SettingError {
 public:
  explicit UntrustedSetting(const UntrustedFile& file);
  // What was found, without the mend: "PATH is not trusted: why".
  const std::string& finding() const { return finding_; }
  // Why it is not trusted, alone: "it belongs to op2".
  const std::string& why() const { return why_; }
  // The user who owns the setting found.
  uid_t owner() const { return owner_; }

 private:
  std::string finding_;
  std::string why_;
  uid_t owner_;
};

// What the refusal of an unknown key ends with: "the key is K", or "the
// keys are K, L".
std::string KnownKeys();
// These throw SettingError, naming the file and, where there is one, the line.
PasswordSetting ParsePasswordSetting(std::string_view text,
                                     const std::string& file_name);
// A line of an old setting file that its rewrite leaves out.
struct LeftOutLine {
  int number;  // counted from 1
  std::string why;  // as the reader refuses it
};
// A setting file as its writer leaves it.
struct NewSettingFile {
  std::string text;
  std::vector<LeftOutLine> left_out;
};
// The setting file whose password has `hash`: a comment that says what the
// file is, the lines of `old_text` that the reader takes but the old
// password's (comments, blank lines, other keys), then the password's line.
// The lines the reader would refuse are left out. Throws SettingError where
// the file would be larger than the reader takes.
NewSettingFile MakeSettingFile(std::string_view old_text, const std::string& hash);
// The setting, from a file that is trusted (setting/trusted_file.h).
PasswordSetting LoadPasswordSetting(const std::string& file_name);
// The same for the setting as it will stand once what a crashed
// score-reset-passwd left is mended (files::ForeseeMend).
PasswordSetting LoadPasswordSetting(const std::string& file_name,
                                    const files::MendForecast& forecast);
// The setting file, trusted, or nothing when there is none; as it will stand
// after the mend, where a forecast is given.
std::optional<TrustedFile> ReadSettingFile(const std::string& file_name);
std::optional<TrustedFile> ReadSettingFile(const std::string& file_name,
                                           const files::MendForecast& forecast);

}  // namespace setting
