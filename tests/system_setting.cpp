/*
 * Changes a machine-wide setting and has a separate process put it back. The constructor goes
 * through its conditions in order (opt-in, root, lock, old value, guardian) and leaves the reason
 * in why_not_ where one fails. The new value is written last, once the guardian has been started.
 * The destructor closes one pipe to ask for the old value and reads the other to its end to learn
 * that the guardian is done.
 */
#include "tests/system_setting.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/needs_root.h"
#include "tests/temp_directory.h"

namespace testing_support {

namespace {

constexpr char kOptIn[] = "SCORE_RESET_SYSTEM_TESTS";

// Runs in the guardian: waits until `restore` ends, writes `old` to `path`,
// then lets `restored` end. Only calls that are safe after a fork.
[[noreturn]] void Guard(int restore, int restored, const std::string& path,
                        const std::string& old) {
  // Any of these would by default end the guardian before it had written the old value back.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    signal(signal_number, SIG_IGN);
  }
  char byte;
  while (read(restore, &byte, 1) != 0) {
  }
  const int out = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (out >= 0) {
    if (write(out, old.data(), old.size()) < 0) _exit(1);
    close(out);
  }
  close(restored);
  _exit(0);
}

}  // namespace

TemporarySystemSetting::TemporarySystemSetting(const std::string& path,
                                               const std::string& value) {
  const char* opted_in = std::getenv(kOptIn);
  if (opted_in == nullptr || std::string(opted_in) != "1") {
    why_not_ = "it changes " + path + " for the whole machine; set " + kOptIn +
               "=1 to let it (scripts/test.sh does)";
    return;
  }
  if (!HasRootPrivilege()) {
    why_not_ = "only root may change " + path;
    return;
  }
  const std::string lock_path =
      (std::filesystem::temp_directory_path() / "score-reset-system-setting.lock").string();
  // The guardian inherits this descriptor through fork, and a flock lasts until its last copy is
  // closed. So if the test is killed, the next run still waits until the guardian has finished.
  lock_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_ < 0 || flock(lock_, LOCK_EX) < 0) {
    why_not_ = "cannot take " + lock_path;
    return;
  }
  std::string old;
  try {
    old = ReadFileBytes(path);
  } catch (const std::exception&) {
    why_not_ = path + " cannot be read here";
    return;
  }
  int to_guardian[2];
  int from_guardian[2];
  if (pipe2(to_guardian, O_CLOEXEC) < 0 || pipe2(from_guardian, O_CLOEXEC) < 0) {
    why_not_ = "cannot make the guardian's pipes";
    return;
  }
  // Forked twice, so that the guardian is no descendant of the test's and a
  // kill of the test's process tree leaves it.
  const pid_t middle = fork();
  if (middle == 0) {
    setsid();
    if (fork() == 0) {
      // The guardian must drop its own copy of the write end, or its read would never come to the
      // pipe's end.
      close(to_guardian[1]);
      close(from_guardian[0]);
      Guard(to_guardian[0], from_guardian[1], path, old);
    }
    _exit(0);
  }
  close(to_guardian[0]);
  close(from_guardian[1]);
  restore_ = to_guardian[1];
  restored_ = from_guardian[0];
  int status = 0;
  waitpid(middle, &status, 0);
  try {
    WriteFileBytes(path, value);
    // Reading the setting gives the value with a newline after it: "1" comes back as "1\n".
    if (ReadFileBytes(path) != value + "\n") why_not_ = path + " did not take " + value;
  } catch (const std::exception&) {
    why_not_ = path + " cannot be set here";
  }
}

TemporarySystemSetting::~TemporarySystemSetting() {
  if (restore_ >= 0) {
    close(restore_);
    char byte;
    while (read(restored_, &byte, 1) > 0) {
    }
    close(restored_);
  }
  // Released last, so that the next run does not read the temporary value as the old one.
  if (lock_ >= 0) close(lock_);
}

}  // namespace testing_support
