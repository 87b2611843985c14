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

// Why a file is rewritten in place rather than replaced, as messages say it.
inline constexpr char kStickyRefusesRename[] =
    "in a sticky directory only its owner may replace another user's file";
inline constexpr char kTakesNoNewFile[] = "its directory takes no new file from this user";

// Throws FileError, "CONTEXT: it has N names, ...", with root's hint to
// remove the others, where `file`, at `name` in the current directory, has
// more than the one name that a rewrite in place takes.
void RequireOneName(const struct stat& file, const std::string& name, const std::string& context);

class InPlaceFile {
 public:
  // Opens `name` in `directory` for writing, without emptying it. Throws
  // FileError, "CONTEXT: why".
  InPlaceFile(const base::UniqueFd& directory, const std::string& name, const struct stat& examined,
              const std::string& context);

  // Afterwards the file holds `bytes` and nothing else, on disk.
  void Replace(std::string_view bytes);

 private:
  std::string context_;
  base::UniqueFd file_;
};

}  // namespace files
