// Running out of memory at any point of a run: each run ends with its own
// message and an exit status, the terminal handed back and the list whole;
// never with the C++ runtime's "terminate called" and an abort.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sanitizer.h"
#include "tests/score_reset_screens.h"
#include "tests/terminal_run.h"

namespace {

using testing_support::kOldList;
using testing_support::kResetList;
using testing_support::TerminalRun;

constexpr rlim_t kKiB = 1024;

// One of the two programs, driven through a whole run.
struct Program {
  const char* name;
  const char* path;
  // Gives the run its keys, as far as it gets.
  void (*drive)(TerminalRun& run);
  // What the list or the setting holds after a run that went through.
  std::string (*done)(const testing_support::TempDirectory& directory);
};

void PrintTo(const Program& value, std::ostream* out) { *out << value.name; }

void ResetTheList(TerminalRun& run) {
  if (testing_support::ReachPassword(run)) run.Type("tulip\r");
}

void SetThePassword(TerminalRun& run) {
  for (const char* prompt : {"New reset password: ", "Retype the password: "}) {
    if (!run.WaitFor([&] { return run.output().ends_with(prompt); })) return;
    run.Type("tulip\r");
  }
}

class OutOfMemory : public testing_support::GameDirectory,
                    public testing::WithParamInterface<Program> {
 protected:
  void SetUp() override {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so no limit on "
                    "it can be set";
#endif
  }

  testing_support::RunOptions Limited(rlim_t bytes) const {
    testing_support::RunOptions options;
    options.limits = {{RLIMIT_AS, bytes}};
    return options;
  }

  // Whether the program gets as far as its own code under the limit: the
  // dynamic loader needs room for the libraries first.
  bool Starts(rlim_t bytes) {
    testing_support::RunOptions options = Limited(bytes);
    options.arguments = {"--version"};
    TerminalRun run(GetParam().path, directory_.path(), options);
    return testing_support::ExitedWith(run.WaitForExit()) == 0;
  }

  // Runs the program under the limit, as far as it gets; gives how the run
  // ended, and checks that whatever it came to was said properly and left
  // the files whole.
  int RunUnder(rlim_t bytes) {
    testing_support::WriteFileBytes(File("score.seq"), kOldList);
    const std::string setting = testing_support::ReadFileBytes(File("score-reset.conf"));
    TerminalRun run(GetParam().path, directory_.path(), Limited(bytes));
    GetParam().drive(run);
    const int status = run.WaitForExit();
    const std::string limit = std::to_string(bytes / kKiB) + " KiB";
    EXPECT_TRUE(WIFEXITED(status)) << "under " << limit << " the run ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : -1) << ": "
                                   << run.error_output();
    EXPECT_TRUE(testing_support::SameModes(run.modes_now(), run.modes_before())) << limit;
    const int exit_status = testing_support::ExitedWith(status);
    if (exit_status == 0) {
      EXPECT_EQ(GetParam().done(directory_), "done") << limit;
    } else {
      EXPECT_EQ(List(), kOldList) << limit;
      EXPECT_EQ(testing_support::ReadFileBytes(File("score-reset.conf")), setting) << limit;
      const std::string& errors = run.error_output();
      const std::string prefix = std::string(GetParam().name) + ": ";
      EXPECT_TRUE(errors.starts_with(prefix) && errors.ends_with("\n") &&
                  errors.find('\n') == errors.size() - 1)
          << "under " << limit << ", status " << exit_status << ": " << errors;
    }
    testing_support::WriteFileBytes(File("score-reset.conf"), setting);
    return exit_status;
  }
};

TEST_P(OutOfMemory, EveryRunEndsWithAMessageAndAStatusNeverASignal) {
  // The least limit the program starts under, and the least a run goes
  // through under, found by halving.
  rlim_t low = 1024 * kKiB;
  rlim_t high = 64 * 1024 * kKiB;
  ASSERT_TRUE(Starts(high));
  while (high - low > 4 * kKiB) {
    const rlim_t middle = (low + high) / 2 / (4 * kKiB) * (4 * kKiB);
    (Starts(middle) ? high : low) = middle;
  }
  const rlim_t least_that_starts = high;
  low = least_that_starts;
  high = 256 * 1024 * kKiB;
  ASSERT_EQ(RunUnder(high), 0) << "not even 256 MiB are enough for a run";
  while (high - low > 64 * kKiB) {
    const rlim_t middle = (low + high) / 2 / (4 * kKiB) * (4 * kKiB);
    (RunUnder(middle) == 0 ? high : low) = middle;
  }
  // Every step from there up: finely where the program's own allocations
  // fail, then more coarsely through the password hash's.
  std::vector<int> statuses;
  for (rlim_t bytes = least_that_starts; bytes < high;
       bytes += bytes < least_that_starts + 512 * kKiB ? 8 * kKiB : 512 * kKiB) {
    statuses.push_back(RunUnder(bytes));
  }
  // The steps did meet a shortage: the sweep would show nothing otherwise.
  EXPECT_NE(std::count_if(statuses.begin(), statuses.end(), [](int s) { return s != 0; }),
            0);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OutOfMemory,
    testing::Values(
        Program{"score-reset", SCORE_RESET_PROGRAM, ResetTheList,
                [](const testing_support::TempDirectory& directory) {
                  return testing_support::ReadFileBytes(directory.File("score.seq")) ==
                                 kResetList
                             ? std::string("done")
                             : "the list is not reset";
                }},
        Program{"score-reset-passwd", SCORE_RESET_PASSWD_PROGRAM, SetThePassword,
                [](const testing_support::TempDirectory& directory) {
                  const std::string setting =
                      testing_support::ReadFileBytes(directory.File("score-reset.conf"));
                  return setting.find("reset_password = $y$") != std::string::npos
                             ? std::string("done")
                             : "no new setting: " + setting;
                }}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
