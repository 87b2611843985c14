// The rewrite of score.seq under failing file system calls and crashes: the
// old list is never lost or half written, and no temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <tuple>
#include <vector>

#include "files/replacement_file.h"
#include "setting/crypt_work_area.h"
#include "setting/file_names.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/needs_root.h"
#include "tests/password_hash.h"
#include "tests/piped_run.h"
#include "tests/sanitizer.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"
#include "tests/test_users.h"

namespace {

using testing_support::Holds;
using testing_support::kList;
using testing_support::kSetting;
using testing_support::ListNames;
using testing_support::kResetList;
using testing_support::ReachPassword;
using testing_support::ReachTitle;
using testing_support::ReadFileBytes;
using testing_support::SameModes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

using testing_support::kOldList;
using testing_support::kListReplaced;
using testing_support::kRewriteFailed;
using testing_support::kOutOfMemory;
using testing_support::kCannotCheck;
using testing_support::kCannotStart;
const std::string kPreload = std::string("LD_PRELOAD=") + FAULTS_LIBRARY;
// What a failed rewrite's message ends with.
const std::string kUnchanged = reset::WhatBecameOfIt(reset::Outcome::kRewriteFailed);

// The path by which a logged run knew the new file it made: "DIR/#INODE"
// for a nameless one.
std::string NewFileIn(const std::string& log) {
  const auto created = log.find("create ");
  if (created == std::string::npos) return "(no file was created)";
  const auto start = created + 7;
  return log.substr(start, log.find('\n', start) - start);
}

// A name of the rewrite's own, as a run would draw it.
std::string OwnName(const char* kind, const std::string& random) {
  return files::RewriteName(kList, setting::kRewriteTag, kind, random);
}

class Faults : public testing_support::GameDirectory {
 protected:
  // Runs score-reset on a terminal with one failing call, and types the
  // password; gives the exit status.
  int RunFailing(const std::string& fault) {
    testing_support::RunOptions options;
    options.environment = {kPreload, "FAULT_FAIL=" + fault};
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
    EXPECT_TRUE(ReachPassword(run));
    run.Type("tulip\r");
    const int status = run.WaitForExit();
    errors_ = run.error_output();
    account_ = run.Account();
    EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before())) << fault;
    EXPECT_TRUE(run.cursor_visible()) << fault;
    EXPECT_TRUE(run.pen_is_default()) << fault;
    return testing_support::ExitedWith(status);
  }

  // Checks that with `fault` the list is still reset by a rename, its new
  // file taking the old one's place, and nothing is left beside it.
  void ExpectResetByRename(const std::string& fault) {
    struct stat before;
    ASSERT_EQ(stat(directory_.File(kList).c_str(), &before), 0);
    EXPECT_EQ(RunFailing(fault), kListReplaced) << errors_;
    EXPECT_TRUE(Holds(File(kList), kResetList, account_));
    struct stat after;
    ASSERT_EQ(stat(directory_.File(kList).c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place";
    EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
  }

  // Resets the list with every call of the rewrite logged; gives the log,
  // a call a line.
  std::string LoggedCalls() {
    const std::string log = directory_.File("calls.log");
    testing_support::RunOptions options;
    options.environment = {kPreload, "FAULT_LOG=" + log};
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
    EXPECT_TRUE(ReachPassword(run));
    run.Type("tulip\r");
    EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
    return ReadFileBytes(log);
  }

  std::string errors_;
  // What the last run of RunFailing said, for a failure to print.
  std::string account_;
};

// One call of the rewrite failing with one error.
// The calls of a rewrite, named by what they do, as the fault library
// counts them: by kind, in the order the rewrite makes them.
constexpr char kNewFileMade[] = "openat:1+";
constexpr char kModeSet[] = "fchmod:1";
constexpr char kListWritten[] = "write:1";  // the new list, whole
constexpr char kListSynced[] = "fsync:1";
constexpr char kRenamed[] = "renameat:1";
constexpr char kDirectorySynced[] = "fsync:2";
constexpr char kNameDrawn[] = "getrandom:1";

struct FailingCall {
  const char* what;  // what the call does
  const char* call;  // as the fault library takes it: CALL:N, or CALL:N+
  const char* error;
  const char* reason;  // the C library's words for it
};

std::string Name(const FailingCall& value) {
  return std::string(value.what) + "_" + value.error;
}

void PrintTo(const FailingCall& value, std::ostream* out) { *out << Name(value); }

std::vector<FailingCall> FailingCalls() {
  const std::pair<const char*, const char*> errors[] = {
      {"ENOSPC", "No space left on device"},
      {"EIO", "Input/output error"},
      {"EACCES", "Permission denied"},
      {"EDQUOT", "Disk quota exceeded"}};
  // The new file is closed only once it is in place and on disk.
  const std::pair<const char*, const char*> calls[] = {
      {"new_file_made", kNewFileMade}, {"mode_set", kModeSet},
      {"list_written", kListWritten},  {"list_synced", kListSynced},
      {"renamed", kRenamed},           {"directory_synced", kDirectorySynced}};
  std::vector<FailingCall> failing;
  for (const auto& [what, call] : calls) {
    for (const auto& [error, reason] : errors) {
      // A refused rename is met by rewriting in place (tested on its own).
      if (call == kRenamed && std::string(error) == "EACCES") continue;
      failing.push_back({what, call, error, reason});
    }
  }
  return failing;
}

class EachCall : public Faults, public testing::WithParamInterface<FailingCall> {};

TEST_P(EachCall, FailingLeavesTheOldListWhole) {
  const std::string fault = std::string(GetParam().call) + ":" + GetParam().error;
  EXPECT_EQ(RunFailing(fault), kRewriteFailed);
  EXPECT_TRUE(Holds(File(kList), kOldList, account_));
  EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
  // What a failed rewrite says: what failed, why, and that the list is as
  // it was.
  EXPECT_EQ(errors_, std::string("score-reset: cannot rewrite " + kList + ": ") +
                         GetParam().reason + "; it is unchanged\n");
}

INSTANTIATE_TEST_SUITE_P(Rewrite, EachCall, testing::ValuesIn(FailingCalls()),
                         [](const auto& info) { return Name(info.param); });

// A signal that interrupts a call of the rewrite makes it fail with EINTR,
// where a handler that does not restart it is in place: the call is made
// again, and the rewrite goes on.
TEST_F(Faults, ACallInterruptedBySignalIsMadeAgain) {
  for (const char* call : {kListWritten, kListSynced, kDirectorySynced, kNameDrawn}) {
    WriteFileBytes(directory_.File(kList), kOldList);
    EXPECT_EQ(RunFailing(std::string(call) + ":EINTR"), kListReplaced) << call << ": " << errors_;
    EXPECT_TRUE(Holds(File(kList), kResetList, account_)) << call;
    EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList) << call;
  }
}

// A write that takes no byte, again and again, is a failing device: the
// rewrite fails, by a rename or in place, rather than trying for ever.
TEST_F(Faults, AWriteThatTakesNothingFailsTheRewrite) {
  const std::string in_place = "openat:1:EACCES,";
  for (const std::string& way : {std::string(), in_place}) {
    const std::string fault = way + "write:1+:NOTHING";
    EXPECT_EQ(RunFailing(fault), kRewriteFailed) << fault << ": " << errors_;
    EXPECT_TRUE(Holds(File(kList), kOldList, account_)) << fault;
    EXPECT_EQ(errors_, "score-reset: cannot rewrite " + kList + ": Input/output error" +
                           kUnchanged + "\n")
        << fault;
  }
}

TEST_F(Faults, AListThatWasAbsentIsNotCreatedByAFailedRewrite) {
  ASSERT_EQ(unlink(File(kList).c_str()), 0);
  for (const std::string& fault : {std::string(kListWritten) + ":ENOSPC",
                                  std::string(kRenamed) + ":EIO",
                                  std::string(kDirectorySynced) + ":EIO"}) {
    EXPECT_EQ(RunFailing(fault), kRewriteFailed) << fault;
    EXPECT_EQ(ListNames(directory_.path()), kSetting) << fault;
  }
}

TEST_F(Faults, ADirectoryThatTakesNoNewFileGetsTheListRewrittenInPlace) {
  WriteFileBytes(directory_.File(kList), kOldList + kOldList + kOldList + kOldList);
  const std::string before = directory_.File(kList);
  struct stat old_status;
  ASSERT_EQ(stat(before.c_str(), &old_status), 0);
  // Only the new file is refused; score.seq itself may be written.
  EXPECT_EQ(RunFailing("openat:1:EACCES"), kListReplaced);
  EXPECT_TRUE(Holds(File(kList), kResetList, account_));
  struct stat new_status;
  ASSERT_EQ(stat(before.c_str(), &new_status), 0);
  EXPECT_EQ(new_status.st_ino, old_status.st_ino);
  EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
}

TEST_F(Faults, AFileSwappedInBeforeARewriteInPlaceIsNeitherEmptiedNorWritten) {
  testing_support::RunOptions options;
  // The new file is refused, so the list is to be rewritten in place; the
  // program stops just before it opens the list for that (the third moment:
  // before and after the refused create, then before the open).
  options.environment = {kPreload, "FAULT_FAIL=openat:1:EACCES", "FAULT_STOP_AT=3"};
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(run));
  run.Type("tulip\r");
  ASSERT_TRUE(run.WaitFor([&] { return run.stopped(); }));
  const std::string other = "someone else's file\n";
  WriteFileBytes(directory_.File("swapped"), other);
  ASSERT_EQ(rename(directory_.File("swapped").c_str(), directory_.File(kList).c_str()),
            0);
  kill(run.pid(), SIGCONT);
  EXPECT_TRUE(testing_support::ExitsWith(run, kRewriteFailed));
  EXPECT_TRUE(Holds(run, File(kList), other));
  EXPECT_EQ(run.error_output(), "score-reset: cannot rewrite " + kList + ": it was "
                                "replaced by another file while being rewritten" +
                                    kUnchanged + "\n");
}

TEST_F(Faults, NoSecondNameForTheOldListStillReplacesIt) {
  // The first link names the new file; the second is the old one's.
  EXPECT_EQ(RunFailing("linkat:2:EMLINK"), kListReplaced);
  EXPECT_TRUE(Holds(File(kList), kResetList, account_));
  EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
}

// The new list is whole in memory and reaches its file in one write, at
// offset 0, however many entries it has.
TEST_F(Faults, TheNewListReachesItsFileInOneWrite) {
  const std::string log = LoggedCalls();
  std::string hex;
  for (const unsigned char byte : kResetList) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  std::vector<std::string> writes;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("write ")) writes.push_back(line);
  }
  EXPECT_EQ(writes, std::vector<std::string>{"write " + NewFileIn(log) + " 0 " + hex}) << log;
}

TEST_F(Faults, TheNewListIsSyncedBeforeTheRenameAndTheDirectoryAfter) {
  const std::string log = LoggedCalls();
  std::vector<std::string> calls;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  const auto at = [&](const std::string& call) {
    return std::find_if(calls.begin(), calls.end(),
                        [&](const std::string& line) { return line.starts_with(call); }) -
           calls.begin();
  };
  const auto end = static_cast<long>(calls.size());
  const long new_list_synced = at("fsync " + NewFileIn(log));
  const long renamed = at("renameat ");
  const auto directory_synced =
      std::find(calls.begin(), calls.end(), "fsync " + directory_.path()) - calls.begin();
  EXPECT_LT(new_list_synced, renamed) << log;
  EXPECT_LT(renamed, end) << log;
  EXPECT_LT(renamed, directory_synced) << log;
  EXPECT_LT(directory_synced, end) << log;
}

TEST_F(Faults, ATakenNameNeverMakesTheRewriteGoInPlace) {
  // Another user who knows the process ID plants a link and a directory
  // under the names of earlier versions; and the name drawn first is found
  // taken, as only a collision of random draws could make it.
  const std::string victim = directory_.File("victim");
  WriteFileBytes(victim, "precious");
  struct stat before;
  ASSERT_EQ(stat(directory_.File(kList).c_str(), &before), 0);
  testing_support::RunOptions options;
  options.environment = {kPreload, "FAULT_FAIL=linkat:1:EEXIST"};
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(run));
  const std::string pid = std::to_string(run.pid());
  const std::string planted_link = "." + kList + ".score-reset-new." + pid;
  const std::string planted_directory = "." + kList + ".score-reset-old." + pid;
  ASSERT_EQ(symlink(victim.c_str(), directory_.File(planted_link).c_str()), 0);
  ASSERT_EQ(mkdir(directory_.File(planted_directory).c_str(), 0700), 0);
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_TRUE(Holds(run, File(kList), kResetList));
  struct stat after;
  ASSERT_EQ(stat(directory_.File(kList).c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place";
  EXPECT_TRUE(Holds(run, victim, "precious"));
  EXPECT_EQ(ListNames(directory_.path()), planted_link + " " + planted_directory +
                                              " " + kSetting + " " + kList + " victim");
}

// Where the file system makes no nameless files, a new file's name found
// taken is drawn again, as a name is at the commit.
TEST_F(Faults, ATakenNameForANamedNewFileIsDrawnAgain) {
  ExpectResetByRename("openat:1:EOPNOTSUPP,openat:2:EEXIST");
}

// Without /proc, a nameless file is named by its descriptor, which the
// kernel allows root: root's reset goes through as it would with /proc.
TEST_F(Faults, RootNamesTheNewListWithoutProc) {
  SKIP_UNLESS_ROOT("the kernel names a file by its descriptor for root alone");
  // The first link is made through /proc/self/fd, which is then missing.
  ExpectResetByRename("linkat:1:ENOENT");
}

TEST_F(Faults, AListWithMoreThanOneNameIsNeverRewrittenInPlace) {
  // Where the directory takes no new file, writing in place would write to
  // every name the list has; one of them may be another user's file.
  const std::string other = directory_.File("other-name");
  ASSERT_EQ(link(directory_.File(kList).c_str(), other.c_str()), 0);
  EXPECT_EQ(RunFailing("openat:1:EACCES"), kRewriteFailed);
  EXPECT_TRUE(Holds(File(kList), kOldList, account_));
  EXPECT_TRUE(Holds(other, kOldList, account_));
  EXPECT_EQ(errors_,
            "score-reset: cannot rewrite " + kList + ": it has 2 names, and is rewritten in "
            "place" + kUnchanged + "\nhint: root can remove its other names here: find . "
            "-maxdepth 1 -samefile " + kList + " ! -name " + kList + " -delete\n");
}

// Holds a lock on a file as a live rewrite does, until it goes.
class LiveRewrite {
 public:
  explicit LiveRewrite(const std::string& path)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &whole) == 0;
  }
  ~LiveRewrite() { if (fd_ >= 0) close(fd_); }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// The random part of the names is what keeps another user from taking them
// first: drawn afresh, it never falls on names a constant one would give,
// and a draw that fails fails the rewrite rather than giving such a name.
TEST_F(Faults, TheRandomPartOfTheNamesIsNeverConstantNorLeftUndrawn) {
  std::vector<std::unique_ptr<LiveRewrite>> taken;
  std::string names;
  for (const char* kind : {"new", "old"}) {
    for (const char* random : {"0000000000000000", "ffffffffffffffff"}) {
      const std::string name = OwnName(kind, random);
      taken.push_back(std::make_unique<LiveRewrite>(File(name)));
      ASSERT_TRUE(taken.back()->locked()) << name;
      names += name + " ";
    }
  }
  EXPECT_EQ(RunFailing(""), kListReplaced) << errors_;
  EXPECT_TRUE(Holds(File(kList), kResetList, account_));
  EXPECT_EQ(RunFailing("getrandom:1:EIO"), kRewriteFailed);
  EXPECT_EQ(errors_, "score-reset: cannot rewrite " + kList + ": Input/output error" +
                         kUnchanged + "\n");
  EXPECT_EQ(ListNames(directory_.path()),
            names.substr(0, names.size() - 1) + " " + kSetting + " " + kList);
}

TEST_F(Faults, LeftoversNobodyHoldsAreRemovedAndThoseOfLiveRewritesKept) {
  // What crashed runs left, which nobody holds a lock on.
  WriteFileBytes(File(OwnName("new", "0123456789abcdef")), "half");
  WriteFileBytes(File(OwnName("old", "fedcba9876543210")), kOldList);
  // A live run's, in another PID namespace for all anyone can tell.
  const std::string live = OwnName("new", "00112233445566aa");
  const LiveRewrite other_run(File(live));
  ASSERT_TRUE(other_run.locked());
  // Names that are not the program's own.
  const std::string unlike = OwnName("new", "0123456789abcdeg");
  WriteFileBytes(File(unlike), "not ours");
  const std::string short_random = OwnName("old", "0123");
  WriteFileBytes(File(short_random), "not ours");
  std::string kept = live + " " + unlike + " " + short_random;
  // Another user's, which only root can make.
  if (testing_support::HasRootPrivilege()) {
    const std::string foreign = OwnName("old", "0000000000000000");
    WriteFileBytes(File(foreign), kOldList);
    ASSERT_EQ(chown(File(foreign).c_str(), testing_support::kOther, testing_support::kOther), 0);
    kept = live + " " + unlike + " " + foreign + " " + short_random;
  }
  EXPECT_EQ(RunFailing(""), kListReplaced) << errors_;
  EXPECT_TRUE(Holds(File(kList), kResetList, account_));
  EXPECT_EQ(ListNames(directory_.path()), kept + " " + kSetting + " " + kList);
}

// A leftover that its owner may write but not read is opened twice to ask
// about its lock: the first open's failure says nothing of the listing.
TEST_F(Faults, ALeftoverItsOwnerMayOnlyWriteIsRemoved) {
  const std::string leftover = OwnName("new", "0123456789abcdef");
  WriteFileBytes(File(leftover), "half");
  testing_support::RunOptions options;
  // Root may open any file: the program runs as a user of its own.
  if (testing_support::HasRootPrivilege()) {
    options.user = options.group = testing_support::kPlayer;
    for (const std::string& name : {std::string("."), std::string(kList), leftover}) {
      ASSERT_EQ(chown(File(name).c_str(), options.user, options.group), 0) << name;
    }
  }
  for (const std::string& name : {std::string(kList), leftover}) {
    ASSERT_EQ(chmod(File(name).c_str(), 0200), 0) << name;
  }
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(run)) << run.error_output();
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  ASSERT_EQ(chmod(File(kList).c_str(), 0600), 0);
  EXPECT_TRUE(Holds(run, File(kList), kResetList));
  EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
}

// Anyone who may read a leftover may hold a read lock on it: only a write
// lock, which a live rewrite holds, keeps it. A player's lock where root can
// make one; otherwise the test's own, which is the same to the kernel.
TEST_F(Faults, AReadLockOnALeftoverKeepsNothingAlive) {
  const std::string leftover = File(OwnName("old", "0123456789abcdef"));
  WriteFileBytes(leftover, kOldList);
  ASSERT_EQ(chmod(leftover.c_str(), 0644), 0);
  ASSERT_EQ(chmod(directory_.path().c_str(), 0755), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    if (testing_support::HasRootPrivilege() &&
        (setgid(testing_support::kPlayer) < 0 || setuid(testing_support::kPlayer) < 0)) {
      _exit(2);
    }
    const int file = open(leftover.c_str(), O_RDONLY);
    struct flock whole = {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    const char locked = file >= 0 && fcntl(file, F_OFD_SETLK, &whole) == 0 ? 'y' : 'n';
    if (write(ready[1], &locked, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char locked = 'n';
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  close(ready[0]);
  EXPECT_EQ(locked, 'y') << "the lock was not taken";
  EXPECT_EQ(RunFailing(""), kListReplaced) << errors_;
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(Holds(File(kList), kResetList, account_));
  EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
}

struct FirstRunStop {
  const char* name;
  const char* fault;  // what the first run is made to meet
  const char* stop;   // where it stops: FAULT_STOP_AT=N or FAULT_STOP_AFTER=CALL:N
  // Whether its files are locked by then, and must be kept by the other.
  bool locked = true;
};

void PrintTo(const FirstRunStop& value, std::ostream* out) { *out << value.name; }

class TwoRuns : public Faults, public testing::WithParamInterface<FirstRunStop> {};

// The names of the rewrite's own in the directory: a run's leftovers or a
// live run's files.
std::vector<std::string> OwnNames(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename();
    if (name.starts_with("." + kList + ".")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A run stopped at a step of its rewrite while another run goes through:
// the other takes none of its files for leftovers, neither breaks the other,
// and nothing is left.
TEST_P(TwoRuns, AtOnceNeverBreakEachOther) {
  testing_support::RunOptions options;
  options.environment = {kPreload, std::string("FAULT_FAIL=") + GetParam().fault,
                         GetParam().stop};
  TerminalRun first(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(first));
  first.Type("tulip\r");
  ASSERT_TRUE(first.WaitFor([&] { return first.stopped(); })) << first.error_output();
  const std::vector<std::string> firsts = OwnNames(directory_.path());
  TerminalRun second(SCORE_RESET_PROGRAM, directory_.path());
  ASSERT_TRUE(ReachPassword(second));
  second.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(second, kListReplaced));
  const std::vector<std::string> after = OwnNames(directory_.path());
  for (const std::string& name : firsts) {
    if (!GetParam().locked) break;
    EXPECT_NE(std::find(after.begin(), after.end(), name), after.end())
        << "the second run removed the first's " << name;
  }
  kill(first.pid(), SIGCONT);
  EXPECT_TRUE(testing_support::ExitsWith(first, kListReplaced));
  EXPECT_TRUE(Holds(second, File(kList), kResetList));
  EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, TwoRuns,
    testing::Values(
        // Moments: before and after each call; the new file is the first.
        FirstRunStop{"nameless_new_file", "", "FAULT_STOP_AT=2"},
        // Named at the commit, whole and locked; then the old file is given
        // its second name, the way back.
        FirstRunStop{"nameless_new_file_named", "", "FAULT_STOP_AFTER=linkat:1"},
        FirstRunStop{"nameless_old_file_given_its_second_name", "",
                     "FAULT_STOP_AFTER=linkat:2"},
        // Where the file system makes no nameless files, the named one is
        // made after the refused nameless one, and may be taken for a
        // leftover before its lock: the run then draws another.
        FirstRunStop{"named_new_file", "openat:1:EOPNOTSUPP", "FAULT_STOP_AT=4", false},
        FirstRunStop{"named_new_file_written", "openat:1:EOPNOTSUPP",
                     "FAULT_STOP_AFTER=fsync:1"},
        FirstRunStop{"named_old_file_given_its_second_name", "openat:1:EOPNOTSUPP",
                     "FAULT_STOP_AFTER=linkat:1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where a file's lock cannot be asked about, the file may be a live run's:
// it is kept.
TEST_F(Faults, ALeftoverWhoseLockCannotBeAskedAboutIsKept) {
  testing_support::RunOptions options;
  options.environment = {kPreload, "FAULT_STOP_AFTER=linkat:1"};
  TerminalRun first(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(first));
  first.Type("tulip\r");
  ASSERT_TRUE(first.WaitFor([&] { return first.stopped(); })) << first.error_output();
  const std::vector<std::string> firsts = OwnNames(directory_.path());
  ASSERT_FALSE(firsts.empty());
  options.environment = {kPreload, "FAULT_LOCK_PROBE_FAILS=1"};
  TerminalRun second(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(second));
  second.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(second, kListReplaced));
  EXPECT_EQ(OwnNames(directory_.path()), firsts);
  kill(first.pid(), SIGCONT);
  EXPECT_TRUE(testing_support::ExitsWith(first, kListReplaced));
  EXPECT_TRUE(Holds(second, File(kList), kResetList));
  EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
}

TEST_F(Faults, TheRemovalOfALeftoverIsSyncedBeforeTheRewrite) {
  // Otherwise an erased list kept under a leftover name could come back
  // after a power cut.
  const std::string leftover = OwnName("old", "0123456789abcdef");
  WriteFileBytes(directory_.File(leftover), kOldList);
  const std::string calls = LoggedCalls();
  const auto removed = calls.find("unlinkat " + directory_.File(leftover) + "\n");
  const auto directory_synced = calls.find("fsync " + directory_.path() + "\n");
  const auto new_list_synced = calls.find("fsync " + NewFileIn(calls) + "\n");
  ASSERT_NE(removed, std::string::npos) << calls;
  EXPECT_LT(removed, directory_synced) << calls;
  EXPECT_LT(directory_synced, new_list_synced) << calls;
}

// A crash in the middle of a rename that is not atomic (ext2 and the like)
// can leave no score.seq, with the old list under its second name alone:
// the next rewrite puts it back before anything else, so that even one that
// then fails leaves the old list where the game reads it.
TEST_F(Faults, AListLeftOnlyUnderItsSecondNameIsPutBack) {
  // Failing after the list is put back: the new list's fsync, then the
  // directory's after the rename, which puts the old list back again.
  for (const std::string& fault : {std::string(kListWritten) + ":ENOSPC",
                                  std::string(kListSynced) + ":EIO",
                                  std::string(kDirectorySynced) + ":EIO"}) {
    ASSERT_EQ(chmod(File(kList).c_str(), 0640), 0);
    ASSERT_EQ(
        rename(File(kList).c_str(), File(OwnName("old", "0123456789abcdef")).c_str()), 0);
    EXPECT_EQ(RunFailing(fault), kRewriteFailed) << fault;
    EXPECT_TRUE(Holds(File(kList), kOldList, account_)) << fault;
    struct stat list;
    ASSERT_EQ(stat(File(kList).c_str(), &list), 0) << fault;
    EXPECT_EQ(list.st_mode & 07777, 0640u) << fault;
    EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList) << fault;
  }
}

// A file size limit too small for the new list is a failed rewrite, not a
// death by SIGXFSZ halfway through it: by the rename, and in place, where
// the limit is known to be too small before a byte is written.
// An immutable or append-only list (chattr +i, +a) can be neither renamed
// over nor rewritten, even by root: that is said before the title, with the
// command that undoes it, and once it is followed the run goes through.
TEST_F(Faults, AnImmutableOrAppendOnlyListIsRefusedBeforeTheTitle) {
  SKIP_UNLESS_ROOT("only root may make a file immutable or append-only");
  for (const auto& [flag, letter, what] :
       {std::tuple{FS_IMMUTABLE_FL, "i", "immutable"}, {FS_APPEND_FL, "a", "append-only"}}) {
    SCOPED_TRACE(what);
    WriteFileBytes(File(kList), kOldList);
    // The flag comes off however the test ends, so that the folder can go.
    const auto set_flags = [&](int flags) {
      const int file = open(File(kList).c_str(), O_RDONLY | O_CLOEXEC);
      const bool set = file >= 0 && ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
      if (file >= 0) close(file);
      return set;
    };
    if (!set_flags(flag)) GTEST_SKIP() << "the file system keeps no " << what << " flag";
    struct Cleared {
      std::function<void()> clear;
      ~Cleared() { clear(); }
    } cleared{[&] { set_flags(0); }};
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
    EXPECT_TRUE(testing_support::ExitsWith(run, kCannotStart));
    const std::string mend = std::string("chattr -") + letter + " " + kList;
    EXPECT_EQ(run.error_output(), "score-reset: cannot rewrite " + kList + ": it is " + what +
                                      " (chattr +" + letter + ")\nhint: you can make it "
                                      "changeable: " + mend + "\n");
    EXPECT_EQ(run.output(), "");
    EXPECT_TRUE(Holds(run, File(kList), kOldList));
    const auto followed = testing_support::RunPiped({"/bin/sh", "-c", mend}, directory_.path(), "");
    ASSERT_EQ(followed.status, 0) << mend << ": " << followed.errors;
    TerminalRun again(SCORE_RESET_PROGRAM, directory_.path());
    ASSERT_TRUE(ReachPassword(again)) << again.Account();
    again.Type("tulip\r");
    EXPECT_TRUE(testing_support::ExitsWith(again, kListReplaced));
    EXPECT_TRUE(Holds(again, File(kList), kResetList));
  }
}

// A list that a file is mounted on cannot be renamed over: said before the
// title, by --check and a run alike, with the command that undoes it.
TEST_F(Faults, AListThatIsAMountPointIsRefusedBeforeTheTitle) {
  SKIP_UNLESS_ROOT("only root may mount a file on the list");
  const auto probe = testing_support::RunPiped({"/usr/bin/unshare", "-m", "/bin/true"}, directory_.path(), "");
  if (probe.status != 0) GTEST_SKIP() << "no mount namespace here: " << probe.errors;
  WriteFileBytes(File("mounted.seq"), kOldList);
  const std::string refusal = "score-reset: cannot rewrite " + kList +
                              ": a file is mounted on it\nhint: you can unmount it: umount " +
                              kList + "\n";
  for (const std::string& run : {std::string(SCORE_RESET_PROGRAM) + " --check",
                                std::string(SCORE_RESET_PROGRAM)}) {
    SCOPED_TRACE(run);
    const auto ran = testing_support::RunPiped(
        {"/usr/bin/unshare", "-m", "/bin/sh", "-c", "mount --bind mounted.seq " + kList + " && exec " + run},
        directory_.path(), " tulip\r");
    EXPECT_EQ(ran.status, kCannotStart);
    EXPECT_EQ(ran.errors, refusal);
    EXPECT_TRUE(Holds(File(kList), kOldList, testing_support::Account(ran)));
    EXPECT_TRUE(Holds(File("mounted.seq"), kOldList, testing_support::Account(ran)));
  }
}

// A file size limit (ulimit -f) below the new list's size would fail the
// rewrite after both confirmations: it is said before the title, by a run
// and by --check alike; a limit of the new list's size lets it through.
TEST_F(Faults, AFileSizeLimitBelowTheNewListIsRefusedBeforeTheTitle) {
  const std::string old_list = kOldList + std::string(200, 'z') + "\r\n";
  const rlim_t size = kResetList.size();
  for (const rlim_t limit : {rlim_t{0}, size / 2, size - 1, size}) {
    const std::string where = "under " + std::to_string(limit);
    WriteFileBytes(File(kList), old_list);
    testing_support::RunOptions options;
    options.limits = {{RLIMIT_FSIZE, limit}};
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
    if (limit == size) {
      ASSERT_TRUE(ReachPassword(run)) << where;
      run.Type("tulip\r");
      EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced)) << where;
      EXPECT_TRUE(Holds(run, File(kList), kResetList)) << where;
      continue;
    }
    const std::string refusal = "score-reset: cannot rewrite " + kList + ": it writes " +
                                std::to_string(size) + " bytes, over the file size limit of " +
                                std::to_string(limit) + "\n";
    EXPECT_TRUE(testing_support::ExitsWith(run, kCannotStart)) << where;
    EXPECT_EQ(run.error_output(), refusal) << where;
    EXPECT_EQ(run.output(), "") << where;
    EXPECT_TRUE(Holds(run, File(kList), old_list)) << where;
    options.arguments = {"--check"};
    TerminalRun check(SCORE_RESET_PROGRAM, directory_.path(), options);
    EXPECT_TRUE(testing_support::ExitsWith(check, kCannotStart)) << where;
    EXPECT_EQ(check.error_output(), refusal) << where;
  }
}

// A signal held through the rewrite takes its course only once the run has
// said what became of the list.
// The same for a fault signal sent by another process, which is no fault of
// the program's: held as an ending signal is, never lost. SIGILL, which
// AddressSanitizer leaves to the program, where it would report a SIGSEGV
// as a fault of its own.
TEST_F(Faults, ASignalHeldThroughAFailedRewriteWaitsForItsMessage) {
  for (const int signal_number : {SIGTERM, SIGILL}) {
    const std::string name = strsignal(signal_number);
    testing_support::RunOptions options;
    options.environment = {kPreload, "FAULT_FAIL=fsync:1:EIO", "FAULT_STOP_AFTER=fchmod:1"};
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
    ASSERT_TRUE(ReachPassword(run)) << name;
    run.Type("tulip\r");
    ASSERT_TRUE(run.WaitFor([&] { return run.stopped(); })) << name;
    kill(run.pid(), signal_number);
    kill(run.pid(), SIGCONT);
    EXPECT_TRUE(testing_support::EndsBySignal(run, signal_number)) << name;
    EXPECT_EQ(run.error_output(),
              "score-reset: cannot rewrite " + kList + ": Input/output error" + kUnchanged + "\n")
        << name;
    EXPECT_TRUE(Holds(run, File(kList), kOldList)) << name;
    EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before())) << name;
  }
}

// The memory running out in the middle of the rewrite, an ending signal
// held meanwhile: the shortage is said before the signal takes its course.
TEST_F(Faults, ASignalHeldThroughAShortageWaitsForItsMessage) {
#ifdef UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's allocator stands in the program itself, before the "
                  "fault library's";
#endif
  for (const char* stop : {"fchmod:1", "fsync:1"}) {
    WriteFileBytes(directory_.File(kList), kOldList);
    testing_support::RunOptions options;
    options.environment = {kPreload, std::string("FAULT_STOP_AFTER=") + stop,
                           "FAULT_ALLOCATION=STOP"};
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
    ASSERT_TRUE(ReachPassword(run)) << stop;
    run.Type("tulip\r");
    ASSERT_TRUE(run.WaitFor([&] { return run.stopped(); })) << stop;
    kill(run.pid(), SIGTERM);
    kill(run.pid(), SIGCONT);
    EXPECT_TRUE(testing_support::EndsBySignal(run, SIGTERM)) << stop;
    EXPECT_EQ(run.error_output(),
              "score-reset: out of memory: Cannot allocate memory; " + kList + " is unchanged\n")
        << stop;
    EXPECT_TRUE(Holds(run, File(kList), kOldList)) << stop;
    EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList) << stop;
    EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before())) << stop;
  }
}

// The memory running out once the list is replaced and on disk, with the
// screen gone as well (the terminal hung up): the run still says the list
// was reset, and ends as a run that replaced it does.
TEST_F(Faults, AShortageAfterTheListIsReplacedOnAGoneScreenEndsWithStatusZero) {
#ifdef UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer's allocator stands in the program itself, before the "
                  "fault library's";
#endif
  testing_support::RunOptions options;
  options.environment = {kPreload, std::string("FAULT_STOP_AFTER=") + kDirectorySynced,
                         "FAULT_ALLOCATION=STOP"};
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(run));
  run.Type("tulip\r");
  ASSERT_TRUE(run.WaitFor([&] { return run.stopped(); })) << run.Account();
  run.HangUp();
  kill(run.pid(), SIGCONT);
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_EQ(run.error_output(),
            "score-reset: out of memory: Cannot allocate memory; " + kList + " was reset\n");
  EXPECT_TRUE(Holds(run, File(kList), kResetList));
}

// A real fault cannot be held through the rewrite as a signal sent by
// another process is: the terminal is handed back, the program dies by it
// without a core dump, and the next run mends what it left.
TEST_F(Faults, ARealFaultInTheRewriteEndsTheRunAndTheNextMendsIt) {
  testing_support::RunOptions options;
  options.environment = {kPreload, "FAULT_FAIL=write:1:CRASH"};
  options.core_dumps = true;
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(run));
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::EndsBySignal(run, SIGSEGV));
  EXPECT_FALSE(WCOREDUMP(run.WaitForExit()));
  EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before()));
  EXPECT_TRUE(run.cursor_visible());
  EXPECT_TRUE(run.pen_is_default());
  EXPECT_TRUE(Holds(run, File(kList), kOldList));
  EXPECT_EQ(RunFailing(""), kListReplaced);
  EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
}

// Not being able to check the entry is not a refusal: the run says so.
// A hash whose memory the limits do not leave would fail only after both
// confirmations: the shortage is said before the title, with its status,
// by a run and by --check alike.
TEST_F(Faults, NoMemoryForTheCheckIsSaidBeforeTheTitle) {
#ifdef UNDER_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
  // yescrypt with 64 MiB of work, under a limit of 32 MiB of address space,
  // ample for all the rest.
  setting::CryptWorkArea work;
  const char* hash = work.Hash("tulip", "$y$jBT$FDW6mpkGQzrjXISjZomLb/");
  ASSERT_NE(hash, nullptr);
  WriteFileBytes(File(kSetting), std::string("reset_password = ") + hash + "\n");
  const std::string refusal = "score-reset: out of memory: checking the password needs 65 MiB\n";
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "--check" : "a run");
    testing_support::RunOptions options;
    options.limits = {{RLIMIT_AS, 32 << 20}};
    if (check) options.arguments = {"--check"};
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
    EXPECT_TRUE(testing_support::ExitsWith(run, kOutOfMemory));
    EXPECT_EQ(run.error_output(), refusal);
    EXPECT_EQ(run.output(), "");
    EXPECT_TRUE(Holds(run, File(kList), kOldList));
    EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before()));
  }
}

// The same for the setting, which score-reset mends before it reads it.
TEST_F(Faults, ASettingLeftOnlyUnderItsSecondNameIsPutBack) {
  const std::string setting = ReadFileBytes(File(kSetting));
  const std::string second_name =
      files::RewriteName(kSetting, setting::kRewriteTag, "old", "0123456789abcdef");
  ASSERT_EQ(rename(File(kSetting).c_str(), File(second_name).c_str()), 0);
  EXPECT_EQ(RunFailing(""), kListReplaced) << errors_;
  EXPECT_TRUE(Holds(File(kList), kResetList, account_));
  EXPECT_TRUE(Holds(File(kSetting), setting, account_));
  EXPECT_EQ(ListNames(directory_.path()), kSetting + " " + kList);
}

// The password was read already when the mend's directory sync fails:
// the run goes on, and what is left is mended next time.
TEST_F(Faults, AFailedSyncOfTheSettingsMendLeavesTheRunToGoOn) {
  const std::string setting = ReadFileBytes(File(kSetting));
  ASSERT_EQ(rename(File(kSetting).c_str(),
                   File(files::RewriteName(kSetting, setting::kRewriteTag, "old",
                                           "0123456789abcdef")).c_str()),
            0);
  // A new file that never took the setting's place: removing it is what
  // wakes the fault library for the setting's name.
  WriteFileBytes(File(files::RewriteName(kSetting, setting::kRewriteTag, "new",
                                         "fedcba9876543210")),
                 "half");
  testing_support::RunOptions options;
  options.environment = {kPreload, "FAULT_FILE=" + kSetting, "FAULT_FAIL=fsync:1:EIO"};
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(run)) << run.Account();
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_TRUE(Holds(run, File(kList), kResetList));
  EXPECT_TRUE(Holds(run, File(kSetting), setting));
  EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before()));
}

// Where libxcrypt computes no hash for a reason other than memory, the
// right word cannot be told from a wrong one: the run says so, with a
// status of its own, and leaves the list.
TEST_F(Faults, AHashThatCannotBeComputedIsSaidAsSuch) {
  testing_support::RunOptions options;
  options.environment = {kPreload, "FAULT_CRYPT=EINVAL"};
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachPassword(run)) << run.Account();
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotCheck));
  EXPECT_EQ(run.error_output(), "score-reset: cannot check the password: computing its "
                                "hash failed: Invalid argument; " + kList + " is unchanged\n");
  EXPECT_TRUE(Holds(run, File(kList), kOldList));
  EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before()));
}

TEST_F(Faults, ARemovedCurrentDirectoryFailsTheRewrite) {
  testing_support::TempDirectory parent;
  const std::string doomed = parent.File("game");
  ASSERT_EQ(mkdir(doomed.c_str(), 0755), 0);
  WriteFileBytes(doomed + "/" + kSetting, testing_support::SettingFor("tulip"));
  TerminalRun run(SCORE_RESET_PROGRAM, doomed);
  ASSERT_TRUE(ReachTitle(run));
  ASSERT_EQ(unlink((doomed + "/" + kSetting).c_str()), 0);
  ASSERT_EQ(rmdir(doomed.c_str()), 0);
  ASSERT_TRUE(ReachPassword(run));
  run.Type("tulip\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, kRewriteFailed));
  EXPECT_EQ(run.error_output(),
            "score-reset: cannot write " + kList + ": No such file or directory" + kUnchanged +
                "\n");
  EXPECT_TRUE(SameModes(run.modes_now(), run.modes_before()));
}

// Runs score-reset from a pipe, stopping it at the given moment of the
// rewrite and killing it there. Gives false once the run ended by itself,
// the moment lying past the end of the rewrite.
bool KillAtMoment(const std::string& directory, long moment) {
  int input[2];
  if (pipe2(input, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t child =
      testing_support::StartProgram({SCORE_RESET_PROGRAM}, directory, input[0], null, null,
                                    {kPreload, "FAULT_STOP_AT=" + std::to_string(moment)});
  close(null);
  close(input[0]);
  const char typed[] = " tulip\r";
  EXPECT_EQ(write(input[1], typed, sizeof typed - 1),
            static_cast<ssize_t>(sizeof typed - 1));
  close(input[1]);
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (!WIFSTOPPED(status)) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return false;
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return true;
}

TEST(Crashes, AKillAtAnyMomentOfTheRewriteLeavesTheOldListOrTheNew) {
  testing_support::TempDirectory directory;
  WriteFileBytes(directory.File(kSetting), testing_support::SettingFor("tulip"));
  const std::string old_list = kOldList + std::string(200, 'z') + "\r\n";
  long tried = 0;
  int old_seen = 0;
  int new_seen = 0;
  for (long moment = 1;; ++moment) {
    WriteFileBytes(directory.File(kList), old_list);
    if (!KillAtMoment(directory.path(), moment)) break;
    ++tried;
    const std::string list = ReadFileBytes(directory.File(kList));
    if (list == old_list) {
      ++old_seen;
    } else if (list == kResetList) {
      ++new_seen;
    } else {
      ADD_FAILURE() << "moment " << moment << " left: " << list;
    }
    // What a crash leaves beside the list, the next run mends: nothing of
    // the old list is left anywhere in the directory.
    const auto next =
        testing_support::RunPiped({SCORE_RESET_PROGRAM}, directory.path(), " tulip\r");
    EXPECT_EQ(next.status, kListReplaced)
        << "moment " << moment << "\n" << testing_support::Account(next);
    EXPECT_EQ(ListNames(directory.path()), kSetting + " " + kList)
        << "moment " << moment;
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
      EXPECT_EQ(ReadFileBytes(entry.path()).find("zzzz"), std::string::npos)
          << "moment " << moment << ": " << entry.path();
    }
  }
  EXPECT_GE(tried, 100);
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

}  // namespace
