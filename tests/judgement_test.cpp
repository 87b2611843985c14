// The judgement before the title decides from the game directory and the
// terminal facts alone, without a terminal: for each state of the files it
// comes to what the program's --check says there, word for word, and the
// terminal facts stop a run whose files would let it start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "reset/judgement.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/piped_run.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"

namespace {

using testing_support::kList;
using testing_support::kOldList;
using testing_support::kSetting;
using testing_support::WriteFileBytes;

// The judgement made in `directory`, as the program makes it there: what it
// would say, on standard output for a run that could start, else on stderr,
// and the exit status.
struct Judged {
  int status;
  std::string said;
};

Judged JudgeIn(const std::string& directory, const reset::TerminalFacts& terminal) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(directory);
  Judged judged;
  try {
    const reset::GameDirectory game = reset::FindGameDirectory();
    judged = {0, reset::WhatARunWouldDo(game, reset::Judge(game, terminal))};
  } catch (const reset::Refusal& refusal) {
    judged = {reset::ExitStatus(refusal.outcome), "score-reset: " + refusal.message + "\n"};
  }
  std::filesystem::current_path(before);
  return judged;
}

struct FilesCase {
  const char* name;
  std::function<void(const testing_support::TempDirectory&)> make;
};

void PrintTo(const FilesCase& value, std::ostream* out) { *out << value.name; }

class Judgement : public testing::TestWithParam<FilesCase> {
 protected:
  testing_support::TempDirectory directory_;
};

TEST_P(Judgement, IsWhatCheckSays) {
  GetParam().make(directory_);
  const Judged judged = JudgeIn(directory_.path(), {});
  const testing_support::PipedRun checked =
      testing_support::RunPiped({SCORE_RESET_PROGRAM, "--check"}, directory_.path(), "");
  EXPECT_EQ(judged.status, checked.status);
  EXPECT_EQ(judged.said, checked.status == 0 ? checked.output : checked.errors);
}

void SoundFiles(const testing_support::TempDirectory& directory) {
  WriteFileBytes(directory.File(kList), kOldList);
  WriteFileBytes(directory.File(kSetting), testing_support::QuickSettingFor("tulip"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, Judgement,
    testing::Values(
        FilesCase{"sound", SoundFiles},
        FilesCase{"no_list",
                  [](const auto& directory) {
                    WriteFileBytes(directory.File(kSetting),
                                   testing_support::QuickSettingFor("tulip"));
                  }},
        FilesCase{"list_behind_a_link",
                  [](const auto& directory) {
                    SoundFiles(directory);
                    std::filesystem::rename(directory.File(kList), directory.File("real.seq"));
                    std::filesystem::create_symlink("real.seq", directory.File(kList));
                  }},
        FilesCase{"no_setting",
                  [](const auto& directory) { WriteFileBytes(directory.File(kList), kOldList); }},
        FilesCase{"nothing", [](const auto&) {}},
        FilesCase{"setting_others_may_change",
                  [](const auto& directory) {
                    SoundFiles(directory);
                    ASSERT_EQ(chmod(directory.File(kSetting).c_str(), 0666), 0);
                  }},
        FilesCase{"list_a_directory",
                  [](const auto& directory) {
                    WriteFileBytes(directory.File(kSetting),
                                   testing_support::QuickSettingFor("tulip"));
                    std::filesystem::create_directory(directory.File(kList));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that would let a run start: the terminal facts alone stop it.
TEST(JudgementOfTheTerminal, StopsARunTheFilesWouldLetStart) {
  testing_support::TempDirectory directory;
  SoundFiles(directory);
  const base::TerminalSize large{.rows = 25, .columns = 80};
  const base::TerminalSize small{.rows = 20, .columns = 60};
  EXPECT_EQ(JudgeIn(directory.path(), {.foreign = false, .size = large}).status, 0);
  EXPECT_EQ(JudgeIn(directory.path(), {.foreign = false, .size = std::nullopt}).status, 0);
  EXPECT_EQ(JudgeIn(directory.path(), {.foreign = true, .size = large}).status,
            testing_support::kCannotStart);
  EXPECT_EQ(JudgeIn(directory.path(), {.foreign = false, .size = small}).status,
            testing_support::kCannotStart);
}

}  // namespace
