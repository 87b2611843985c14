// A scratch directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace testing_support {

class TempDirectory {
 public:
  TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  ~TempDirectory();

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Names in the directory other than . and .., sorted.
std::string ListNames(const std::string& directory);

}  // namespace testing_support
