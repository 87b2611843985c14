#pragma once

#include <string_view>

namespace base {

// Writes every byte, going on after partial writes and interruptions. Gives
// false, with errno set, when a write fails or takes no byte at all (EIO).
bool WriteAll(int fd, std::string_view bytes);
// Waits until what was written to the file is on disk, going on after
// interruptions. Gives false, with errno set, when that fails.
bool SyncToDisk(int fd);

}  // namespace base
