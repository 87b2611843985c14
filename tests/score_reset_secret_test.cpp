// Nothing of the password outlives its check in the program's memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/score_reset_screens.h"
#include "tests/needs_root.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"
#include "tests/test_users.h"

namespace {

using testing_support::kList;
using testing_support::kSetting;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

// Every writable mapping of the process that holds its data: heap, stacks
// and the like. Reservations of a gigabyte or more (a sanitizer's shadow
// memory) hold no data of the program's and are passed over.
std::string WritableMemory(pid_t pid) {
  constexpr unsigned long kLargestRegion = 1ul << 30;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int memory = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  std::string bytes;
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0;
    unsigned long end = 0;
    char permissions[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) != 3 ||
        permissions[1] != 'w' || end - start >= kLargestRegion) {
      continue;
    }
    std::string region(end - start, '\0');
    const ssize_t n = pread(memory, region.data(), region.size(), static_cast<off_t>(start));
    if (n > 0) bytes.append(region.data(), static_cast<std::size_t>(n));
  }
  close(memory);
  return bytes;
}

struct Entry {
  const char* name;
  std::string typed;
  // Where the program is stopped for its memory to be read.
  std::string stop;
};

void PrintTo(const Entry& value, std::ostream* out) { *out << value.name; }

class Secret : public testing::TestWithParam<Entry> {};

TEST_P(Secret, NoCopyOfTheEntryIsLeftInMemoryOnceItIsChecked) {
  SKIP_UNLESS_ROOT("the program keeps others out of its memory; only root reads it");
  // Long enough that freeing its buffer cannot overwrite it all: what is
  // left unwiped shows at least in its tail.
  const std::string word = "quincequincequincequincequincequincequince";
  testing_support::TempDirectory directory;
  WriteFileBytes(directory.File(kList), "old");
  WriteFileBytes(directory.File(kSetting), testing_support::SettingFor(word));
  testing_support::RunOptions options;
  options.environment = {std::string("LD_PRELOAD=") + FAULTS_LIBRARY, GetParam().stop};
  TerminalRun run(SCORE_RESET_PROGRAM, directory.path(), options);
  ASSERT_TRUE(ReachPassword(run));
  const std::string& typed = GetParam().typed;
  run.Type(typed + "\r");
  ASSERT_TRUE(run.WaitFor([&] { return run.stopped(); }))
      << "the program did not stop where asked (" << GetParam().stop
      << "); at its end, only a call of _exit stops it";

  const std::string memory = WritableMemory(run.pid());
  ASSERT_GT(memory.size(), 100000u);
  for (const std::string& form : {typed, word, typed.substr(typed.size() - 16),
                                  typed.substr(typed.size() - 8) + "\r"}) {
    EXPECT_EQ(memory.find(form), std::string::npos) << form;
  }
  // The test can find what is there: the setting's hash is still held.
  EXPECT_NE(memory.find("$y$"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Secret,
    testing::Values(
        // Stopped as it opens the new list: the entry has been checked.
        Entry{"accepted_and_hashed", "Quincequincequincequincequincequincequince",
              "FAULT_STOP_AT=1"},
        Entry{"accepted_at_exit", "Quincequincequincequincequincequincequince",
              "FAULT_STOP_AT_EXIT=1"},
        // Of no accepted case form, so refused without being hashed; stopped
        // as the program exits.
        Entry{"refused_unhashed", "qUincequincequincequincequincequincequince",
              "FAULT_STOP_AT_EXIT=1"},
        // Pasted in one write: the C library moves it through vector
        // registers, which the dynamic linker saves on the stack when it
        // binds a function after the last wipe.
        Entry{"pasted_mixed_case", "QuInCeQuInCeQuInCeQuInCeQuInCeQuInCeQuIn",
              "FAULT_STOP_AT_EXIT=1"},
        // More than the kept 256 characters, of four bytes each: the kept
        // part fills its buffer, and the mark of a longer line must not
        // move it.
        Entry{"long_four_byte_characters", [] {
                std::string clefs;
                for (int i = 0; i < 300; ++i) clefs += "\xF0\x9D\x84\x9E";
                return clefs;
              }(),
              "FAULT_STOP_AT_EXIT=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Not dumpable: another process of the same user may neither read the
// program's memory nor attach to it. The kernel then gives the process's
// files in /proc to root.
TEST(SecretMemory, IsClosedToItsOwnUser) {
  testing_support::TempDirectory directory;
  ASSERT_EQ(chmod(directory.path().c_str(), 0755), 0);
  WriteFileBytes(directory.File(kSetting), testing_support::SettingFor("tulip"));
  ASSERT_EQ(chmod(directory.File(kSetting).c_str(), 0644), 0);
  testing_support::RunOptions options;
  // Root may read any process's memory; the program runs as another user,
  // in a directory of its own.
  if (testing_support::HasRootPrivilege()) {
    options.user = options.group = testing_support::kPlayer;
    ASSERT_EQ(chown(directory.path().c_str(), options.user, options.group), 0);
  }
  TerminalRun run(SCORE_RESET_PROGRAM, directory.path(), options);
  ASSERT_TRUE(testing_support::ReachTitle(run)) << run.error_output();
  struct stat memory;
  ASSERT_EQ(stat(("/proc/" + std::to_string(run.pid()) + "/mem").c_str(), &memory), 0);
  EXPECT_EQ(memory.st_uid, 0u) << "the program's memory belongs to its user";
}

}  // namespace
