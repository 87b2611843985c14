// Rewrites a file where it lies, for where it cannot be replaced by a new
// one. A crash in the middle can leave it half written, and every name the
// file has shows what is written: so this is done only to a regular file with
// a single name, and only to the very file that was examined, never to one
// put in its place meanwhile.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace files {

class InPlaceFile {
 public:
  // Opens `name` in `directory` for writing, without emptying it. `why` says
  // why the file is not replaced by a new one instead. Throws FileError,
  // "CONTEXT: why".
  InPlaceFile(const base::UniqueFd& directory, const std::string& name, const struct stat& examined,
              const std::string& context, const std::string& why);

  // Afterwards the file holds `bytes` and nothing else, on disk.
  void Replace(std::string_view bytes);

 private:
  std::string context_;
  base::UniqueFd file_;
};

}  // namespace files
