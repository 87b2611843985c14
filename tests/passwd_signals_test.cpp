// score-reset-passwd's rewrite of the setting, cut into by an ending signal or
// by a crash at each of its steps: a signal waits for the rewrite and, once
// the setting is replaced, is ignored; what a crash leaves, the next run of
// score-reset mends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/terminal/terminal_session.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/piped_run.h"
#include "tests/score_reset_screens.h"
#include "tests/signal_names.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"

namespace {

using testing_support::kListReplaced;
using testing_support::Holds;
using testing_support::kList;
using testing_support::kSetting;
using testing_support::ReadFileBytes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;
using testing_support::kPasswordSet;

// A step of the rewrite, after which the setter is stopped, and the word in
// force there: the old one until the rename.
struct Step {
  const char* name;
  const char* stop_after;
  const char* word_in_force;
};

constexpr Step kSteps[] = {
    {"new_file_named", "linkat:1", "daisy"},
    {"old_file_given_its_second_name", "linkat:2", "daisy"},
    {"renamed", "renameat:1", "tulip"},
};

class SetterRewrite : public testing::Test {
 protected:
  SetterRewrite() {
    WriteFileBytes(directory_.File(kList), testing_support::kOldList);
    WriteFileBytes(directory_.File(kSetting), testing_support::SettingFor("daisy"));
    chmod(directory_.File(kSetting).c_str(), 0600);
  }

  // Starts the setter, gives it tulip twice and waits for it to stop after
  // `step`.
  std::unique_ptr<TerminalRun> StopAt(const Step& step) {
    testing_support::RunOptions options;
    options.environment = {std::string("LD_PRELOAD=") + FAULTS_LIBRARY,
                           "FAULT_FILE=" + kSetting,
                           std::string("FAULT_STOP_AFTER=") + step.stop_after};
    auto run = std::make_unique<TerminalRun>(SCORE_RESET_PASSWD_PROGRAM, directory_.path(),
                                             options);
    for (const char* prompt : {"New reset password: ", "Retype the password: "}) {
      EXPECT_TRUE(run->WaitFor([&] { return run->output().ends_with(prompt); })) << prompt;
      run->Type("tulip\r");
    }
    EXPECT_TRUE(run->WaitFor([&] { return run->stopped(); }))
        << "the setter never stopped after " << step.stop_after;
    return run;
  }

  // What score-reset makes of `word` now, from a pipe.
  int ScoreResetTakes(const std::string& word) {
    WriteFileBytes(directory_.File(kList), testing_support::kOldList);
    last_ = testing_support::RunPiped({SCORE_RESET_PROGRAM}, directory_.path(),
                                      " " + word + "\r");
    return last_.status;
  }

  testing_support::TempDirectory directory_;
  testing_support::PipedRun last_{};
};

// Every ending signal at every step: the first and last real-time signals
// stand for the others.
std::vector<std::pair<Step, int>> Arrivals() {
  std::vector<std::pair<Step, int>> arrivals;
  for (const Step& step : kSteps) {
    for (const int signal_number : console::EndingSignals()) {
      if (signal_number > SIGRTMIN && signal_number < SIGRTMAX) continue;
      arrivals.emplace_back(step, signal_number);
    }
  }
  return arrivals;
}

class SignalInTheRewrite : public SetterRewrite,
                           public testing::WithParamInterface<std::pair<Step, int>> {};

TEST_P(SignalInTheRewrite, WaitsForItAndIsIgnoredOnceTheSettingIsReplaced) {
  const auto& [step, signal_number] = GetParam();
  auto run = StopAt(step);
  ASSERT_EQ(kill(run->pid(), signal_number), 0);
  ASSERT_EQ(kill(run->pid(), SIGCONT), 0);
  EXPECT_TRUE(testing_support::ExitsWith(*run, kPasswordSet));
  EXPECT_NE(run->output().find(kSetting + " now holds the reset password."),
            std::string::npos)
      << run->output();
  EXPECT_EQ(testing_support::ListNames(directory_.path()), kSetting + " " + kList);
  EXPECT_EQ(ScoreResetTakes("tulip"), kListReplaced) << last_.errors;
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, SignalInTheRewrite, testing::ValuesIn(Arrivals()), [](const auto& info) {
      return testing_support::SignalName(info.param.second) + "_" + info.param.first.name;
    });

class CrashInTheRewrite : public SetterRewrite, public testing::WithParamInterface<Step> {};

// The setter killed as a power cut would stop it: the setting holds one
// word or the other, and score-reset mends what was left and takes it.
TEST_P(CrashInTheRewrite, LeavesWhatScoreResetMendsAndTakes) {
  const Step& step = GetParam();
  auto run = StopAt(step);
  ASSERT_EQ(kill(run->pid(), SIGKILL), 0);
  run->WaitForExit();
  EXPECT_EQ(ScoreResetTakes(step.word_in_force), kListReplaced) << last_.errors;
  EXPECT_TRUE(Holds(directory_.File(kList), testing_support::kResetList,
                    testing_support::Account(last_)));
  EXPECT_EQ(testing_support::ListNames(directory_.path()), kSetting + " " + kList);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CrashInTheRewrite, testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
