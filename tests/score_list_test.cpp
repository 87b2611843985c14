// The score list rewritten on real files, through the real console.
#include "reset/score_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"
#include "console/terminal_console.h"
#include "setting/file_names.h"
#include "tests/game_files.h"
#include "tests/needs_root.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"

namespace {

using testing_support::kList;
using testing_support::ListNames;
using testing_support::kResetList;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Each test gets its own temporary directory as the working directory, so the relative name kList
// resolves inside it. Working directory and umask belong to the whole process, which is why the
// destructor puts both back.
class ScoreListFile : public testing::Test {
 protected:
  ScoreListFile() {
    // Held as a descriptor, so fchdir can return here without needing a path.
    previous_directory_ = open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(chdir(directory_.path().c_str()), 0);
    // With 022 a file created with mode 0666 comes out as 0644, the mode IsCreatedWhereAbsent
    // expects.
    previous_umask_ = umask(022);
    EXPECT_EQ(pipe(keyboard_), 0);
    screen_ = open("/dev/null", O_WRONLY);
  }
  ~ScoreListFile() override {
    umask(previous_umask_);
    // Members are destroyed after this body, so the process has left directory_ by the time its
    // destructor runs.
    EXPECT_EQ(fchdir(previous_directory_), 0);
    close(previous_directory_);
    close(keyboard_[0]);
    close(keyboard_[1]);
    close(screen_);
  }

  void Reset() {
    console::TerminalConsole console(
        keyboard_[0], screen_, {setting::kRewriteTag, {23, 80}, 256, true, {}});
    reset::ResetScoreList(console);
  }
  // Returns the message of the FileError, or a fixed text that matches no expected message, so an
  // unexpected success shows up in the comparison. Other exceptions pass through to the test.
  std::string Fails() {
    try {
      Reset();
    } catch (const base::FileError& error) {
      return error.what();
    }
    return "no failure";
  }

  testing_support::TempDirectory directory_;
  int previous_directory_;
  mode_t previous_umask_;
  int keyboard_[2];
  int screen_;
};

TEST_F(ScoreListFile, IsCreatedWhereAbsent) {
  Reset();
  EXPECT_EQ(ReadFileBytes(kList), kResetList);
  struct stat status;
  ASSERT_EQ(stat(kList.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(ListNames("."), kList);
}

TEST_F(ScoreListFile, HoldsTheResetListWhateverItHeldBefore) {
  // The explicit length 14 keeps the bytes after the leading NUL, which would otherwise end the
  // string at once.
  for (const std::string& before :
       {std::string(100000, 'z'), std::string("\"ann\",9\r\n"), std::string(),
        std::string("\0\xff binary \x1b[2J", 14), kResetList}) {
    WriteFileBytes(kList, before);
    Reset();
    EXPECT_EQ(ReadFileBytes(kList), kResetList);
  }
  EXPECT_EQ(ListNames("."), kList);
}

TEST_F(ScoreListFile, KeepsPermissionsOwnerAndGroup) {
  WriteFileBytes(kList, "old");
  // 0604 differs from the 0644 a new file would get under this umask, so a mode that was not
  // carried over shows.
  ASSERT_EQ(chmod(kList.c_str(), 0604), 0);
  // Giving a file to another user takes privilege, so ownership is checked for root alone.
  const bool root = testing_support::HasRootPrivilege();
  if (root) {
    ASSERT_EQ(chown(kList.c_str(), 1234, 5678), 0);
  }
  Reset();
  struct stat status;
  ASSERT_EQ(stat(kList.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(status.st_uid, 1234u);
    EXPECT_EQ(status.st_gid, 5678u);
  }
}

// A list is data: whoever had made it set-ID or executable would otherwise
// get a set-ID program of the resetter's.
TEST_F(ScoreListFile, IsAPlainDataFileWhateverTheOldOneWas) {
  // Each result is the old mode masked with 0666: 04755 loses set-ID and execute bits and leaves
  // 0644, and 0711 leaves 0600.
  const std::pair<mode_t, mode_t> modes[] = {
      {04755, 0644}, {06777, 0666}, {01666, 0666}, {0711, 0600}};
  for (const auto& [before, after] : modes) {
    WriteFileBytes(kList, "old");
    ASSERT_EQ(chmod(kList.c_str(), before), 0);
    Reset();
    struct stat status;
    ASSERT_EQ(stat(kList.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, after) << std::oct << before;
  }
}

TEST_F(ScoreListFile, ReplacesTheFileThatALinkNames) {
  ASSERT_EQ(mkdir("data", 0755), 0);
  WriteFileBytes("data/real.seq", "old");
  ASSERT_EQ(symlink("data/real.seq", kList.c_str()), 0);
  Reset();
  struct stat status;
  // lstat examines the link itself, where stat would follow it to real.seq.
  ASSERT_EQ(lstat(kList.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(ReadFileBytes("data/real.seq"), kResetList);
  EXPECT_EQ(ListNames("data"), "real.seq");
}

TEST_F(ScoreListFile, ADirectoryInItsPlaceIsLeftAlone) {
  ASSERT_EQ(mkdir(kList.c_str(), 0755), 0);
  WriteFileBytes(kList + "/inside", "kept");
  EXPECT_EQ(Fails(), "cannot rewrite " + kList + ": Is a directory");
  EXPECT_EQ(ReadFileBytes(kList + "/inside"), "kept");
  EXPECT_EQ(ListNames("."), kList);
}

TEST_F(ScoreListFile, AFailedWriteLeavesTheOldListAndNoNewFile) {
  const std::string before = "\"ann\",9\r\n\"bob\",7\r\n";
  WriteFileBytes(kList, before);
  // A file size limit makes the writes fail part way, even for root.
  struct sigaction ignore = {}, previous;
  // By default SIGXFSZ kills the process; ignored, it lets the write fail with EFBIG instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limit, saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  limit = saved;
  // Half the size lets the first bytes through. Only the soft limit drops, so it can be raised
  // again without privilege.
  limit.rlim_cur = kResetList.size() / 2;
  setrlimit(RLIMIT_FSIZE, &limit);
  const std::string message = Fails();
  // Restored before the expectations, since the limit covers every file this process writes.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(message, "cannot rewrite " + kList + ": File too large");
  EXPECT_EQ(ReadFileBytes(kList), before);
  EXPECT_EQ(ListNames("."), kList);
}

}  // namespace
