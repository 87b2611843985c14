/*
 * Gives tests a scratch directory and small helpers for files. TempDirectory makes a uniquely
 * named directory and removes it when it goes out of scope, ignoring errors because a destructor
 * must not throw. ReadFileBytes and WriteFileBytes throw when a file cannot be opened.
 */
#include "tests/temp_directory.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testing_support {

TempDirectory::TempDirectory() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "score-reset-test.XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern becomes the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // A test may leave a directory unreadable; give it back before removing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
  struct stat status;
  // lstat does not follow links, so a symbolic link whose target is missing still exists here.
  return lstat(path.c_str(), &status) == 0;
}

std::string ListNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting makes the result comparable, "a b" for files b and a.
  std::sort(names.begin(), names.end());
  std::string listed;
  for (const auto& name : names) listed += (listed.empty() ? "" : " ") + name;
  return listed;
}

}  // namespace testing_support
