// Signals at the title screen and in the middle of the entry: the terminal is
// handed back whole, the list is untouched, and the program dies by the
// signal; a stop hands the terminal back until the program is continued.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <iostream>

#include "tests/password_hash.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"

namespace {

using testing_support::kResetList;
using testing_support::ReachPassword;
using testing_support::ReachTitle;
using testing_support::ReadFileBytes;
using testing_support::SameModes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

const std::string kOldList = "\"ann\",900\r\n";

class Signals : public testing::Test {
 protected:
  Signals() {
    WriteFileBytes(directory_.File("score.seq"), kOldList);
    WriteFileBytes(directory_.File("score-reset.conf"),
                   testing_support::SettingFor("tulip"));
  }
  std::unique_ptr<TerminalRun> Start(bool in_entry, bool job_control = false) {
    testing_support::RunOptions options;
    options.job_control = job_control;
    auto run = std::make_unique<TerminalRun>(SCORE_RESET_PROGRAM, directory_.path(),
                                             options);
    EXPECT_TRUE(ReachTitle(*run));
    if (in_entry) {
      EXPECT_TRUE(ReachPassword(*run));
      EXPECT_TRUE(testing_support::TypeIntoEntry(*run, "tu"));
    }
    return run;
  }
  std::string List() { return ReadFileBytes(directory_.File("score.seq")); }

  testing_support::TempDirectory directory_;
};

TEST_F(Signals, EachOneHandsTheTerminalBackAndEndsTheProgramByItself) {
  // Sent by another process, typed at the keyboard, or the terminal gone.
  enum class Way { kKill, kTypedCtrlC, kHangUp };
  const std::pair<int, Way> sent[] = {
      {SIGINT, Way::kKill},  {SIGTERM, Way::kKill}, {SIGHUP, Way::kKill},
      {SIGQUIT, Way::kKill}, {SIGPIPE, Way::kKill}, {SIGINT, Way::kTypedCtrlC},
      {SIGHUP, Way::kHangUp}};
  int tried = 0;
  for (const auto& [signal_number, way] : sent) {
    for (bool in_entry : {false, true}) {
      const std::string where = std::string(strsignal(signal_number)) +
                                (way == Way::kTypedCtrlC ? " typed"
                                 : way == Way::kHangUp   ? " by hang-up"
                                                         : " sent") +
                                (in_entry ? " in the entry" : " at the title");
      auto run = Start(in_entry);
      if (way == Way::kKill) kill(run->pid(), signal_number);
      if (way == Way::kTypedCtrlC) run->Type("\x03");
      if (way == Way::kHangUp) run->HangUp();
      const int status = run->WaitForExit();
      ASSERT_TRUE(WIFSIGNALED(status)) << where << ": " << status;
      EXPECT_EQ(WTERMSIG(status), signal_number) << where;
      // A terminal that hung up has nothing left to restore.
      if (way != Way::kHangUp) {
        EXPECT_TRUE(SameModes(run->modes_now(), run->modes_before())) << where;
        EXPECT_TRUE(run->cursor_visible()) << where;
        EXPECT_TRUE(run->pen_is_default()) << where;
      }
      EXPECT_EQ(List(), kOldList) << where;
      ++tried;
    }
  }
  std::cout << "[tried] signals: " << tried << " (7 ways at the title and in the entry)"
            << ", terminals left broken: " << (HasFailure() ? "some" : "0") << "\n";
}

TEST_F(Signals, AStopHandsTheTerminalBackAndContinuingRedrawsTheEntry) {
  auto run = Start(/*in_entry=*/true, /*job_control=*/true);
  run->Type("\x1a");  // Ctrl-Z
  ASSERT_TRUE(run->WaitFor([&] { return run->stopped(); }));
  EXPECT_TRUE(SameModes(run->modes_now(), run->modes_before()));
  // What the program wrote before it stopped is all there to be read.
  EXPECT_TRUE(run->WaitFor([&] { return run->cursor_visible() && run->pen_is_default(); }));

  // Whatever happened to the screen while stopped, continuing draws it again.
  run->ForgetScreen();
  kill(run->pid(), SIGCONT);
  ASSERT_TRUE(run->WaitForText(4, 19, "Enter the correct password and press <RETURN>"));
  ASSERT_TRUE(run->WaitFor([&] { return !(run->modes_now().c_lflag & ECHO); }));
  EXPECT_TRUE(run->cursor_visible());
  EXPECT_EQ(run->Row(5), std::string(80, ' '));

  run->Type("lip\r");
  const int status = run->WaitForExit();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(List(), kResetList);
  EXPECT_TRUE(SameModes(run->modes_now(), run->modes_before()));
}

TEST_F(Signals, ASignalIgnoredAtStartStaysIgnored) {
  testing_support::RunOptions options;
  options.ignored_signals = {SIGTERM};
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(ReachTitle(run));
  kill(run.pid(), SIGTERM);
  ASSERT_TRUE(ReachPassword(run));
  run.Type("tulip\r");
  const int status = run.WaitForExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
