// Running out of memory at any point of a run: each run ends with its own
// message and an exit status, the terminal handed back and the list whole;
// never with the C++ runtime's "terminate called" and an abort.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "setting/crypt_work_area.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/sanitizer.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"
#include "tests/test_users.h"

namespace {

using testing_support::kList;
using testing_support::kSetting;
using testing_support::kOldList;
using testing_support::kResetList;
using testing_support::TerminalRun;
using testing_support::kListReplaced;
using testing_support::kListKept;
using testing_support::kCannotStart;
using testing_support::kOutOfMemory;
using testing_support::kPasswordSet;
using testing_support::kPasswdOutOfMemory;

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

void RefuseTheEntry(TerminalRun& run) {
  if (testing_support::ReachPassword(run)) run.Type("daisy\r");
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

  // Whether the dynamic loader gets the program going under the limit: it
  // needs room for the libraries first, and ends with status 127 where there
  // is none. Past that, whatever the program does is its own to answer for.
  bool LoaderGetsThrough(rlim_t bytes) {
    testing_support::RunOptions options = Limited(bytes);
    options.arguments = {"--version"};
    TerminalRun run(GetParam().path, directory_.path(), options);
    return testing_support::ExitedWith(run.WaitForExit()) != 127;
  }

  // Runs the program under the limit, as far as it gets; gives how the run
  // ended, and checks that whatever it came to was said properly and left
  // the files whole.
  int RunUnder(rlim_t bytes) {
    testing_support::WriteFileBytes(File(kList), kOldList);
    const std::string setting = testing_support::ReadFileBytes(File(kSetting));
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
      EXPECT_EQ(testing_support::ReadFileBytes(File(kSetting)), setting) << limit;
      // One line says why, after what was noted before the word was asked
      // for.
      const std::string& errors = run.error_output();
      const std::string prefix = std::string(GetParam().name) + ": ";
      const std::size_t last = errors.rfind('\n', errors.size() - 2) + 1;
      const std::string notes = errors.substr(0, last);
      const std::string note = prefix + "note: ";
      bool notes_are_notes = true;
      for (std::size_t at = 0; at < notes.size(); at = notes.find('\n', at) + 1) {
        notes_are_notes = notes_are_notes && notes.compare(at, note.size(), note) == 0;
      }
      EXPECT_TRUE(notes_are_notes && errors.compare(last, prefix.size(), prefix) == 0 &&
                  errors.compare(last, note.size(), note) != 0 && errors.ends_with("\n"))
          << "under " << limit << ", status " << exit_status << ": " << errors;
    }
    testing_support::WriteFileBytes(File(kSetting), setting);
    return exit_status;
  }
};

TEST_P(OutOfMemory, EveryRunEndsWithAMessageAndAStatusNeverASignal) {
  // The least limit the loader gets through under, and the least a run
  // goes through under, found by halving.
  rlim_t low = 1024 * kKiB;
  rlim_t high = 64 * 1024 * kKiB;
  ASSERT_TRUE(LoaderGetsThrough(high));
  ASSERT_FALSE(LoaderGetsThrough(low)) << "the sweep would not start where the space does";
  while (high - low > 4 * kKiB) {
    const rlim_t middle = (low + high) / 2 / (4 * kKiB) * (4 * kKiB);
    (LoaderGetsThrough(middle) ? high : low) = middle;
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
                  return testing_support::ReadFileBytes(directory.File(kList)) ==
                                 kResetList
                             ? std::string("done")
                             : "the list is not reset";
                }},
        Program{"score-reset-passwd", SCORE_RESET_PASSWD_PROGRAM, SetThePassword,
                [](const testing_support::TempDirectory& directory) {
                  const std::string setting =
                      testing_support::ReadFileBytes(directory.File(kSetting));
                  return setting.find("reset_password = $y$") != std::string::npos
                             ? std::string("done")
                             : "no new setting: " + setting;
                }}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// Every allocation of a run failing, one at a time, and every allocation from
// one on: the memory a run needs running out at each point it asks for more.
struct AllocationRun {
  const char* name;
  const char* program;  // as its messages begin
  const char* path;
  // The setting's word at the start, or nullptr for none, and lines of the
  // setting's after it; the list is kOldList.
  const char* setting_word;
  const char* more_lines;
  void (*drive)(TerminalRun& run);
  // The status of a run that meets no shortage.
  int status_through;
  // The status of a run that the shortage stopped.
  int status_out_of_memory;
  // Whether the directory holds what that run leaves, where it changes it:
  // "" when it does, else what is wrong.
  std::string (*done)(const testing_support::TempDirectory& directory);
  // The run's one argument, if any.
  const char* argument = nullptr;
  // What else the directory is made to hold, by root, before the run.
  void (*arrange)(const testing_support::TempDirectory& directory) = nullptr;
};

void PrintTo(const AllocationRun& value, std::ostream* out) { *out << value.name; }

// Runs that stop before the title, with nothing to type.
void TypeNothing(TerminalRun&) {}

// The setting given to a player, which the run refuses to trust, naming its
// owner.
void GiveTheSettingAway(const testing_support::TempDirectory& directory) {
  EXPECT_EQ(chown(directory.File(kSetting).c_str(), testing_support::kPlayer, 0), 0);
}

// Every file in a directory, with its bytes and permission bits.
std::map<std::string, std::pair<std::string, mode_t>> Files(
    const testing_support::TempDirectory& directory) {
  std::map<std::string, std::pair<std::string, mode_t>> files;
  struct stat status;
  for (const std::string& name : {kList, kSetting}) {
    if (lstat(directory.File(name).c_str(), &status) == 0) {
      files[name] = {testing_support::ReadFileBytes(directory.File(name)),
                     status.st_mode & 07777};
    }
  }
  return files;
}

std::string ListIsReset(const testing_support::TempDirectory& directory) {
  return testing_support::ReadFileBytes(directory.File(kList)) == kResetList
             ? ""
             : "the list is not reset";
}

std::string ListIsKept(const testing_support::TempDirectory& directory) {
  return testing_support::ReadFileBytes(directory.File(kList)) == kOldList
             ? ""
             : "the list changed";
}

// A setting whose word is now tulip, made afresh by the run.
std::string SettingOpensWithTulip(const testing_support::TempDirectory& directory) {
  const std::string setting =
      testing_support::ReadFileBytes(directory.File(kSetting));
  const std::string key = "reset_password = ";
  const std::size_t start = setting.find(key);
  if (start == std::string::npos) return "no password in the setting: " + setting;
  const std::size_t end = setting.find('\n', start);
  const std::string hash = setting.substr(start + key.size(), end - start - key.size());
  setting::CryptWorkArea work;
  const char* again = work.Hash("tulip", hash);
  return again != nullptr && hash == again ? "" : "tulip does not open the setting";
}

class AllocationFailure
    : public testing::TestWithParam<std::tuple<AllocationRun, const char*>> {
 protected:
  void SetUp() override {
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer's allocator stands in the program itself, before "
                    "the fault library's";
#endif
  }

  const AllocationRun& run_kind() const { return std::get<0>(GetParam()); }

  // Runs the program with allocation `nth` failing, and those after it where
  // asked, checking that the run ended properly; gives whether the shortage
  // was met at all.
  bool RunFailing(long nth) {
    const AllocationRun& kind = run_kind();
    testing_support::TempDirectory directory;
    testing_support::WriteFileBytes(directory.File(kList), kOldList);
    if (kind.setting_word != nullptr) {
      testing_support::WriteFileBytes(directory.File(kSetting), setting_);
    }
    if (kind.arrange != nullptr) kind.arrange(directory);
    const auto before = Files(directory);
    const std::string met = reports_.File("met");
    unlink(met.c_str());
    testing_support::RunOptions options;
    options.environment = {std::string("LD_PRELOAD=") + FAULTS_LIBRARY,
                           "FAULT_ALLOCATION=" + std::to_string(nth) + std::get<1>(GetParam()),
                           "FAULT_ALLOCATION_MET=" + met};
    if (kind.argument != nullptr) options.arguments = {kind.argument};
    TerminalRun run(kind.path, directory.path(), options);
    kind.drive(run);
    const int wait_status = run.WaitForExit();
    const std::string where = "allocation " + std::to_string(nth) + std::get<1>(GetParam()) +
                              " failing, the run said: " + run.error_output();
    EXPECT_TRUE(WIFEXITED(wait_status))
        << where << "; it ended by signal "
        << (WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : -1);
    EXPECT_TRUE(testing_support::SameModes(run.modes_now(), run.modes_before())) << where;
    EXPECT_TRUE(run.cursor_visible() && run.pen_is_default()) << where;
    const int status = testing_support::ExitedWith(wait_status);
    if (status == kind.status_through) {
      EXPECT_EQ(kind.done(directory), "") << where;
      // Said as a run with no shortage says it, where no keys are typed
      // whose timing could change what the screen was sent.
      if (kind.drive == TypeNothing) {
        const std::string said = run.output() + run.error_output();
        if (!said_through_) said_through_ = said;
        EXPECT_EQ(said, *said_through_) << where;
      }
    } else {
      EXPECT_EQ(Files(directory), before) << "status " << status << ", " << where;
      const std::string& errors = run.error_output();
      EXPECT_TRUE(errors.starts_with(std::string(kind.program) + ": ") &&
                  errors.find('\n') == errors.size() - 1)
          << "status " << status << ", " << where;
      // Nothing but the shortage stops these runs: it is said as such, with
      // its own status.
      EXPECT_TRUE(errors.starts_with(std::string(kind.program) +
                                     ": out of memory: Cannot allocate memory; "))
          << "status " << status << ", " << where;
      EXPECT_EQ(status, kind.status_out_of_memory) << where;
    }
    // Nothing is left beside the files.
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
      const std::string name = entry.path().filename();
      EXPECT_TRUE(name == kList || name == kSetting) << name << " left; " << where;
    }
    return testing_support::Exists(met);
  }

  testing_support::TempDirectory reports_;
  std::string setting_;
  // What a run that went through said, once one has.
  std::optional<std::string> said_through_;
};

TEST_P(AllocationFailure, EveryRunEndsWithItsMessageAndStatusFilesWholeTerminalBack) {
  if (run_kind().arrange != nullptr && geteuid() != 0) {
    GTEST_SKIP() << "only root can give the setting to another user";
  }
  if (run_kind().setting_word != nullptr) {
    setting_ = testing_support::SettingFor(run_kind().setting_word) + run_kind().more_lines;
  }
  long nth = 1;
  while (RunFailing(nth) && !HasFailure()) ++nth;
  // A run past its last allocation went through as it would with no fault.
  EXPECT_GT(nth, 20) << "the runs met too few allocations for the sweep to mean anything";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AllocationFailure,
    testing::Combine(
        testing::Values(
            AllocationRun{"accepted", "score-reset", SCORE_RESET_PROGRAM, "tulip", "",
                          ResetTheList, kListReplaced, kOutOfMemory, ListIsReset},
            AllocationRun{"refused", "score-reset", SCORE_RESET_PROGRAM, "tulip", "",
                          RefuseTheEntry, kListKept, kOutOfMemory, ListIsKept},
            AllocationRun{"first_setting", "score-reset-passwd", SCORE_RESET_PASSWD_PROGRAM,
                          nullptr, "", SetThePassword, kPasswordSet,
                          kPasswdOutOfMemory, SettingOpensWithTulip},
            AllocationRun{"new_setting", "score-reset-passwd", SCORE_RESET_PASSWD_PROGRAM,
                          // A line to be left out, and said so.
                          "daisy", "colour = red\n", SetThePassword, kPasswordSet,
                          kPasswdOutOfMemory,
                          SettingOpensWithTulip},
            AllocationRun{"check", "score-reset", SCORE_RESET_PROGRAM, "tulip", "",
                          TypeNothing, kListReplaced, kOutOfMemory, ListIsKept, "--check"},
            // Refusals before the title: a setting's line, and a setting's
            // owner, whom the refusal names.
            AllocationRun{"refused_line", "score-reset", SCORE_RESET_PROGRAM, "tulip",
                          "colour = red\n", TypeNothing, kCannotStart, kOutOfMemory,
                          ListIsKept},
            AllocationRun{"refused_owner", "score-reset", SCORE_RESET_PROGRAM, "tulip", "",
                          TypeNothing, kCannotStart, kOutOfMemory, ListIsKept, nullptr,
                          GiveTheSettingAway}),
        testing::Values("", "+")),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param)[0] == '+' ? "_and_all_after" : "_alone");
    });

// Too little memory for the password's hash (an address space of 8000 KiB,
// as `ulimit -v 8000` gives) is the memory running out, said as such with
// its status by both programs: libxcrypt itself says only "Invalid
// argument".
TEST(HashMemory, RunningOutIsSaidAsTheShortageByBothPrograms) {
#ifdef UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#endif
  testing_support::TempDirectory directory;
  testing_support::WriteFileBytes(directory.File(kList), kOldList);
  testing_support::WriteFileBytes(directory.File(kSetting), testing_support::SettingFor("tulip"));
  testing_support::RunOptions options;
  options.limits = {{RLIMIT_AS, rlim_t{8000} << 10}};

  // Both say so before they ask for anything.
  TerminalRun reset(SCORE_RESET_PROGRAM, directory.path(), options);
  EXPECT_TRUE(testing_support::ExitsWith(reset, kOutOfMemory));
  EXPECT_EQ(reset.error_output(),
            "score-reset: out of memory: checking the password needs 17 MiB\n");
  EXPECT_EQ(reset.output(), "");
  EXPECT_EQ(testing_support::ReadFileBytes(directory.File(kList)), kOldList);

  const std::string setting = testing_support::ReadFileBytes(directory.File(kSetting));
  TerminalRun set(SCORE_RESET_PASSWD_PROGRAM, directory.path(), options);
  EXPECT_TRUE(testing_support::ExitsWith(set, kPasswdOutOfMemory));
  EXPECT_EQ(set.output().find("New reset password: "), std::string::npos) << set.Account();
  EXPECT_TRUE(set.error_output().ends_with(
      "\nscore-reset-passwd: out of memory: Cannot allocate memory; nothing was written\n"))
      << set.Account();
  EXPECT_EQ(testing_support::ReadFileBytes(directory.File(kSetting)), setting);
}

}  // namespace
