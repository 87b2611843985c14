// Replaces a file's contents whole. What is written goes to a new file beside
// the old one, which takes the old one's place only once it is safely on
// disk, so that a crash at any moment leaves either the old contents or the
// new. Where the directory takes no new file but the file itself is
// writable, the file is rewritten in place instead.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace console {

// The permission bits of the new file.
class FileMode {
 public:
  // The old file's bits; 0666 less the umask where there was no old file.
  static FileMode KeepOld() { return FileMode(std::nullopt); }
  // Exactly these bits, whatever the old file or the umask.
  static FileMode Exactly(mode_t bits) { return FileMode(bits); }

  std::optional<mode_t> exact_bits;

 private:
  explicit FileMode(std::optional<mode_t> bits) : exact_bits(bits) {}
};

class ReplacementFile {
 public:
  // A symbolic link is followed: the file it names is the one replaced. The
  // new file keeps the old one's owner and group where the process may set
  // them. Errors throw std::system_error or std::runtime_error, naming the
  // reason.
  explicit ReplacementFile(const std::string& path,
                           FileMode mode = FileMode::KeepOld());
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Unless committed, the old file stays as it was and no new file is left.
  ~ReplacementFile();

  void Write(std::string_view bytes);
  // Puts what was written in the old file's place, on disk.
  void Commit();

 private:
  void Open(const std::string& path, FileMode mode);
  void TakeOldPlace();
  void PutOldBack();
  void Discard();

  std::string base_name_;
  int directory_ = -1;
  int file_ = -1;
  std::string temporary_name_;  // empty when rewriting in place
  std::string kept_old_name_;   // the old file's second name while replacing
  bool old_exists_ = false;
  off_t written_ = 0;
};

}  // namespace console
