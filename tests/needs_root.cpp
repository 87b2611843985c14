/*
 * Finds out whether the process really has root's powers, from its effective user ID and the
 * capability mask the kernel reports.
 */
#include "tests/needs_root.h"

#include <linux/capability.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace testing_support {

bool HasRootPrivilege() {
  // Worked out on the first call and kept, so a later change of user goes unnoticed.
  static const bool privileged = [] {
    if (geteuid() != 0) return false;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with("CapEff:")) continue;
      // The hexadecimal mask follows the seven characters of "CapEff:"; stoull skips the
      // whitespace between.
      const std::uint64_t effective = std::stoull(line.substr(7), nullptr, 16);
      const std::uint64_t needed = (std::uint64_t{1} << CAP_CHOWN) |
                                   (std::uint64_t{1} << CAP_DAC_OVERRIDE) |
                                   (std::uint64_t{1} << CAP_FOWNER) |
                                   (std::uint64_t{1} << CAP_SETUID) |
                                   (std::uint64_t{1} << CAP_SETGID);
      // One missing capability is enough for a no.
      return (effective & needed) == needed;
    }
    return false;
  }();
  return privileged;
}

}  // namespace testing_support
