// Signals at the title screen and in the middle of the entry: the terminal is
// handed back whole, the list is untouched, and the program dies by the
// signal; a stop hands the terminal back until the program is continued.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tests/password_hash.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"

namespace {

using testing_support::kResetList;
using testing_support::ReachPassword;
using testing_support::ReachTitle;
using testing_support::SameModes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

using testing_support::kOldList;
// A check that takes most of a second, of the right password: time enough
// for a signal to come in the middle of it.
const std::string kSlowSetting =
    "reset_password = $2b$13$abcdefghijklmnopqrstuugvEmet/3zPLs82QToJWPHANh/dQoUnS\n";

// Where in the run the signal comes.
enum class Stage { kTitle, kEntry, kCheck, kRewritten };

std::string Describe(Stage stage) {
  switch (stage) {
    case Stage::kTitle: return "at the title";
    case Stage::kEntry: return "in the entry";
    case Stage::kCheck: return "during the check";
    case Stage::kRewritten: return "after the rename";
  }
  return "";
}

class Signals : public testing_support::GameDirectory {
 protected:
  // Starts score-reset and takes it to `stage`.
  std::unique_ptr<TerminalRun> Start(Stage stage, bool job_control = false) {
    if (stage == Stage::kCheck) {
      WriteFileBytes(directory_.File("score-reset.conf"), kSlowSetting);
    }
    testing_support::RunOptions options;
    options.job_control = job_control;
    if (stage == Stage::kRewritten) {
      options.environment = {std::string("LD_PRELOAD=") + FAULTS_LIBRARY,
                             "FAULT_STOP_AFTER=renameat:1"};
    }
    auto run = std::make_unique<TerminalRun>(SCORE_RESET_PROGRAM, directory_.path(),
                                             options);
    EXPECT_TRUE(ReachTitle(*run));
    if (stage == Stage::kTitle) return run;
    EXPECT_TRUE(ReachPassword(*run));
    EXPECT_TRUE(testing_support::TypeIntoEntry(*run, "tu"));
    if (stage == Stage::kEntry) return run;
    const long ticks = run->cpu_ticks();
    run->Type("lip\r");
    if (stage == Stage::kCheck) {
      // The check is under way once the program spends CPU time on it.
      EXPECT_TRUE(run->WaitFor([&] { return run->cpu_ticks() >= ticks + 5; }));
    } else {
      EXPECT_TRUE(run->WaitFor([&] { return run->stopped(); }));
    }
    return run;
  }
};

TEST_F(Signals, EachOneHandsTheTerminalBackAndEndsTheProgramByItself) {
  // Sent by another process, typed at the keyboard, or the terminal gone.
  enum class Way { kKill, kTypedCtrlC, kHangUp };
  std::vector<std::pair<int, Way>> sent = {{SIGINT, Way::kTypedCtrlC},
                                           {SIGHUP, Way::kHangUp}};
  // Every signal whose default ends a program, then the fault signals: sent
  // by another process, they say nothing of the program and are ending
  // signals like the others.
  for (int signal_number :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
        SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGXFSZ, SIGSYS, SIGSTKFLT,
        SIGRTMIN, SIGRTMAX, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
    sent.emplace_back(signal_number, Way::kKill);
  }
  for (const auto& [signal_number, way] : sent) {
    for (Stage stage : {Stage::kTitle, Stage::kEntry, Stage::kCheck, Stage::kRewritten}) {
      if (way != Way::kKill && stage >= Stage::kCheck) continue;
      const std::string where = std::string(strsignal(signal_number)) +
                                (way == Way::kTypedCtrlC ? " typed"
                                 : way == Way::kHangUp   ? " by hang-up"
                                                         : " sent") +
                                " " + Describe(stage);
      WriteFileBytes(directory_.File("score.seq"), kOldList);
      auto run = Start(stage);
      if (way == Way::kKill) kill(run->pid(), signal_number);
      if (way == Way::kTypedCtrlC) run->Type("\x03");
      if (way == Way::kHangUp) run->HangUp();
      if (stage == Stage::kRewritten) kill(run->pid(), SIGCONT);
      const int status = run->WaitForExit();
      if (stage == Stage::kRewritten) {
        // Held through the rewrite and ignored once the list is replaced, so
        // that the status says so.
        ASSERT_TRUE(WIFEXITED(status)) << where << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << where;
        EXPECT_EQ(List(), kResetList) << where;
      } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << where << ": " << status;
        EXPECT_EQ(WTERMSIG(status), signal_number) << where;
        EXPECT_EQ(List(), kOldList) << where;
      }
      // A terminal that hung up has nothing left to restore.
      if (way != Way::kHangUp) {
        EXPECT_TRUE(SameModes(run->modes_now(), run->modes_before())) << where;
        EXPECT_TRUE(run->cursor_visible()) << where;
        EXPECT_TRUE(run->pen_is_default()) << where;
      }
      EXPECT_EQ(testing_support::ListNames(directory_.path()),
                "score-reset.conf score.seq")
          << where;
    }
  }
}

TEST_F(Signals, AStopHandsTheTerminalBackAndContinuingRedrawsTheEntry) {
  auto run = Start(Stage::kEntry, /*job_control=*/true);
  run->Type("\x1a");  // Ctrl-Z
  ASSERT_TRUE(run->WaitFor([&] { return run->stopped(); }));
  EXPECT_TRUE(SameModes(run->modes_now(), run->modes_before()));
  // What the program wrote before it stopped is all there to be read.
  EXPECT_TRUE(run->WaitFor([&] { return run->cursor_visible() && run->pen_is_default(); }));

  // Whatever happened to the screen while stopped, continuing draws it again.
  run->ForgetScreen();
  kill(run->pid(), SIGCONT);
  ASSERT_TRUE(testing_support::Shows(*run, testing_support::kPrompt));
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
