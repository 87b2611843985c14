// What a power cut or a kernel panic can leave, in every state that a crash
// of the machine at any moment of a rewrite may leave on disk under two
// persistence models (tests/crash_states.h): the list and the setting are
// always old or new, never missing or empty, nothing else changes, and once a
// run has reported success only the new one can come back. The runs are
// real; the crashes are computed from the calls they made.
#include "tests/exit_statuses.h"
#include "tests/crash_states.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "files/replacement_file.h"
#include "setting/file_names.h"
#include "tests/game_files.h"
#include "tests/needs_root.h"
#include "tests/password_hash.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"
#include "tests/test_users.h"

namespace {

using testing_support::CrashStates;
using testing_support::DirectoryState;
using testing_support::PersistenceModel;
using testing_support::ReadFileBytes;
using testing_support::TempDirectory;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

using testing_support::kOther;
using testing_support::kPlayer;  // for the runs that root cannot make
using testing_support::kList;
using testing_support::kSetting;
using testing_support::kListReplaced;
using testing_support::kPasswordSet;
// Longer than the new list, so that a rewrite in place has a tail to cut.
const std::string kLongOldList =
    testing_support::kOldList + std::string(200, 'z') + "\r\n";

enum class Program { kScoreReset, kSetPassword };

struct CrashCase {
  const char* name;
  Program program;
  mode_t directory_mode = 0755;
  // The list belongs to another user (in a sticky directory: in place).
  bool foreign_list = false;
  // FAULT_ settings: one that forces the rewrite in place, or a fault
  // planted to show that the check catches it.
  std::vector<std::string> faults = {};
  // Files beside the list and the setting at the start.
  DirectoryState more_files = {};
  bool with_setting = true;
  // A fault is planted: some crash state must break the rules.
  bool planted = false;
};

void PrintTo(const CrashCase& value, std::ostream* out) { *out << value.name; }

// One run, and what it did.
struct RecordedRun {
  DirectoryState before;
  DirectoryState after;
  std::vector<testing_support::Operation> trace;
  int status = -1;
};

DirectoryState ReadDirectory(const std::string& directory) {
  DirectoryState state;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    state[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  }
  return state;
}

class CrashStatesOfARewrite : public testing::TestWithParam<CrashCase> {
 protected:
  // Sets the directory up and runs the program in it with every file system
  // call written down.
  RecordedRun Record() {
    const CrashCase& c = GetParam();
    const bool other_user = testing_support::HasRootPrivilege() && (c.directory_mode != 0755 || c.foreign_list);
    const uid_t runner = other_user ? kPlayer : geteuid();
    EXPECT_EQ(chmod(scratch_.path().c_str(), 0755), 0);
    const std::string game = Game();
    EXPECT_EQ(mkdir(game.c_str(), 0755), 0);
    WriteFileBytes(game + "/" + kList, kLongOldList);
    if (c.with_setting) {
      WriteFileBytes(game + "/" + kSetting, testing_support::SettingFor("tulip"));
    }
    for (const auto& [name, bytes] : c.more_files) WriteFileBytes(game + "/" + name, bytes);
    const std::string log = scratch_.File("calls.log");
    WriteFileBytes(log, "");
    if (other_user) {
      for (const auto& [name, bytes] : ReadDirectory(game)) {
        const uid_t owner = c.foreign_list && name == kList ? kOther : kPlayer;
        EXPECT_EQ(chown((game + "/" + name).c_str(), owner, owner), 0);
      }
      EXPECT_EQ(chown(game.c_str(), c.directory_mode & S_ISVTX ? 0 : kPlayer, kPlayer), 0);
      EXPECT_EQ(chown(log.c_str(), kPlayer, kPlayer), 0);
    }
    if (c.foreign_list) {
      EXPECT_EQ(chmod((game + "/" + kList).c_str(), 0666), 0);
    }

    RecordedRun run;
    run.before = ReadDirectory(game);
    EXPECT_EQ(chmod(game.c_str(), c.directory_mode), 0);
    std::vector<std::string> environment = {
        "LD_PRELOAD=" + testing_support::ReachableByAnyone(FAULTS_LIBRARY),
        "FAULT_LOG=" + log};
    if (c.program == Program::kSetPassword) environment.push_back("FAULT_FILE=" + kSetting);
    environment.insert(environment.end(), c.faults.begin(), c.faults.end());
    testing_support::RunOptions options;
    options.environment = environment;
    if (other_user) options.user = options.group = runner;
    if (c.program == Program::kScoreReset) {
      TerminalRun program(SCORE_RESET_PROGRAM, game, options);
      EXPECT_TRUE(testing_support::ReachPassword(program)) << program.error_output();
      program.Type("tulip\r");
      run.status = testing_support::ExitedWith(program.WaitForExit());
      EXPECT_EQ(run.status, kListReplaced) << program.error_output();
    } else {
      TerminalRun program(SCORE_RESET_PASSWD_PROGRAM, game, options);
      EXPECT_TRUE(program.WaitFor([&] {
        return program.output().ends_with("New reset password: ");
      })) << program.error_output();
      program.Type("lilac\r");
      EXPECT_TRUE(program.WaitFor([&] {
        return program.output().ends_with("Retype the password: ");
      }));
      program.Type("lilac\r");
      run.status = testing_support::ExitedWith(program.WaitForExit());
      EXPECT_EQ(run.status, kPasswordSet) << program.error_output();
    }
    EXPECT_EQ(chmod(game.c_str(), 0755), 0);
    run.after = ReadDirectory(game);
    run.trace = testing_support::ReadTrace(ReadFileBytes(log), game, run.before);
    return run;
  }

  std::string Game() const { return scratch_.File("game"); }

  TempDirectory scratch_;
};

// The names that a rewrite may leave for the next run to mend.
bool IsRewriteName(const std::string& name) {
  for (const std::string& file : {kList, kSetting}) {
    for (const char* kind : {"new", "old"}) {
      if (name.starts_with(files::RewriteName(file, setting::kRewriteTag, kind, ""))) {
        return true;
      }
    }
  }
  return false;
}

// What is wrong with `state` as a reader would find it after a crash, or ""
// when nothing is. `done`: the run had reported success before the crash.
std::string Fault(const DirectoryState& state, const RecordedRun& run, bool done) {
  const std::string& file = run.before.contains(kList) && run.after.at(kList) != run.before.at(kList)
                                ? kList
                                : kSetting;
  const bool existed = run.before.contains(file);
  const std::string& new_bytes = run.after.at(file);
  if (!state.contains(file)) {
    if (existed || done) return file + " is missing";
  } else {
    const std::string& bytes = state.at(file);
    const std::string old_bytes = existed ? run.before.at(file) : "";
    // A rewrite in place may leave the new list followed by the old one's
    // tail, which a reader of the ten lines takes for the new list.
    const bool new_with_tail =
        old_bytes.size() > new_bytes.size() &&
        bytes == new_bytes + old_bytes.substr(new_bytes.size());
    // Once success is reported, the tail is cut on disk too: only the new
    // bytes may come back.
    if (done && bytes != new_bytes) {
      return file + " is not the new one after the run reported success: " +
             testing::PrintToString(bytes);
    }
    if (bytes != new_bytes && !new_with_tail && !(existed && bytes == old_bytes)) {
      return file + " is neither old nor new: " + testing::PrintToString(bytes);
    }
  }
  for (const auto& [name, bytes] : run.before) {
    // What a crashed run left is the next one's to mend.
    if (name == file || IsRewriteName(name)) continue;
    if (!state.contains(name) || state.at(name) != bytes) return name + " was changed";
  }
  for (const auto& [name, bytes] : state) {
    if (!run.before.contains(name) && name != file && !IsRewriteName(name)) {
      return name + " appeared";
    }
  }
  return "";
}

TEST_P(CrashStatesOfARewrite, AreOldOrNewAndNewOnceReported) {
  const CrashCase& c = GetParam();
  if (c.foreign_list && !testing_support::HasRootPrivilege()) {
    GTEST_SKIP() << "runs only as root: the list is given to another user";
  }
  // fakeroot pretends the modes it is asked to set; the programs, preloaded
  // with the fault library instead, meet the real ones.
  if (c.directory_mode != 0755 && geteuid() == 0 && !testing_support::HasRootPrivilege()) {
    GTEST_SKIP() << "under a pretended root, the directory's mode would be pretended too";
  }
  const RecordedRun run = Record();
  ASSERT_EQ(run.status, c.program == Program::kScoreReset ? kListReplaced : kPasswordSet);
  ASSERT_FALSE(run.trace.empty()) << "no call was recorded";
  std::string seen_by;
  for (const PersistenceModel model :
       {PersistenceModel::kWeakPosix, PersistenceModel::kExt4Ordered}) {
    std::size_t states = 0;
    std::string first_fault;
    for (const auto& [made, left] : CrashStates(run.before, run.trace, model)) {
      for (const DirectoryState& state : left) {
        ++states;
        const std::string fault = Fault(state, run, made == run.trace.size());
        if (!fault.empty() && first_fault.empty()) {
          first_fault = "after " + std::to_string(made) + " of " +
                        std::to_string(run.trace.size()) + " calls: " + fault;
        }
      }
    }
    if (!c.planted) {
      EXPECT_EQ(first_fault, "") << Describe(model) << ", of " << states << " states";
    } else if (!first_fault.empty()) {
      seen_by += Describe(model) + ", " + first_fault + "; ";
    }
  }
  // ext4 hides some faults (it writes a renamed file's new blocks before the
  // rename), so a planted one need only be seen under one model.
  if (c.planted) {
    EXPECT_NE(seen_by, "") << "the planted fault went unseen";
  }
}

const std::string kForceInPlace = "FAULT_FAIL=openat:1:EACCES";

INSTANTIATE_TEST_SUITE_P(
    Directories, CrashStatesOfARewrite,
    testing::Values(
        CrashCase{.name = "by_rename", .program = Program::kScoreReset},
        CrashCase{.name = "after_a_crashed_run",
                  .program = Program::kScoreReset,
                  .more_files =
                      {{files::RewriteName(kList, setting::kRewriteTag, "new", "0123456789abcdef"),
                        "\"xx\",0\r\n\"x"},
                       {files::RewriteName(kList, setting::kRewriteTag, "old", "fedcba9876543210"),
                        kLongOldList}}},
        CrashCase{.name = "sticky_with_ones_own_list",
                  .program = Program::kScoreReset,
                  .directory_mode = 01777},
        CrashCase{.name = "sticky_with_another_users_list",
                  .program = Program::kScoreReset,
                  .directory_mode = 01777,
                  .foreign_list = true},
        CrashCase{.name = "in_place_where_no_file_can_be_made",
                  .program = Program::kScoreReset,
                  .faults = {kForceInPlace}},
        CrashCase{
            .name = "read_only_directory", .program = Program::kScoreReset, .directory_mode = 0555},
        CrashCase{.name = "directory_that_cannot_be_read",
                  .program = Program::kScoreReset,
                  .directory_mode = 0311},
        CrashCase{.name = "setting_made", .program = Program::kSetPassword, .with_setting = false},
        CrashCase{.name = "setting_replaced", .program = Program::kSetPassword},
        // Faults planted to show that the check sees them.
        CrashCase{.name = "planted_no_sync_of_the_new_list",
                  .program = Program::kScoreReset,
                  .faults = {"FAULT_SKIP=fsync:1"},
                  .planted = true},
        CrashCase{.name = "planted_no_sync_of_the_directory",
                  .program = Program::kScoreReset,
                  .faults = {"FAULT_SKIP=fsync:2+"},
                  .planted = true},
        CrashCase{.name = "planted_in_place_cut_before_its_sync",
                  .program = Program::kScoreReset,
                  .faults = {kForceInPlace, "FAULT_SKIP=fsync:1"},
                  .planted = true},
        CrashCase{.name = "planted_in_place_without_its_last_sync",
                  .program = Program::kScoreReset,
                  .faults = {kForceInPlace, "FAULT_SKIP=fsync:2"},
                  .planted = true},
        CrashCase{.name = "planted_no_sync_of_an_unreadable_directory",
                  .program = Program::kScoreReset,
                  .directory_mode = 0311,
                  .faults = {"FAULT_SKIP=syncfs:1+"},
                  .planted = true},
        CrashCase{.name = "planted_setting_made_without_its_sync",
                  .program = Program::kSetPassword,
                  .faults = {"FAULT_SKIP=fsync:1"},
                  .with_setting = false,
                  .planted = true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
