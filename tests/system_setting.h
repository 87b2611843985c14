// A setting of the whole machine, under /proc/sys, changed for the life of
// its owner, for the few tests that need one. Changing it is opt-in
// (SCORE_RESET_SYSTEM_TESTS=1, which .ci/run sets); runs that change
// it take turns through a lock file; and a guardian process, no descendant of
// the test's, puts the old value back when the owner goes, even when the test
// is killed by a timeout or Ctrl-C.
#pragma once

#include <string>

namespace testing_support {

class TemporarySystemSetting {
 public:
  TemporarySystemSetting(const std::string& path, const std::string& value);
  TemporarySystemSetting(const TemporarySystemSetting&) = delete;
  TemporarySystemSetting& operator=(const TemporarySystemSetting&) = delete;
  // Gives the old value back and waits until it is.
  ~TemporarySystemSetting();

  // Empty once the setting holds the value; otherwise why it does not, for
  // the test to skip with.
  const std::string& why_not() const { return why_not_; }

 private:
  std::string why_not_;
  int lock_ = -1;
  int restore_ = -1;   // closed: the guardian puts the old value back
  int restored_ = -1;  // reaches its end once it has
};

}  // namespace testing_support
