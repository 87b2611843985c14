// Signals at the title screen and in the middle of the entry: the terminal is
// handed back whole, the list is untouched, and the program dies by the
// signal; a stop hands the terminal back until the program is continued.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "console/terminal/terminal_session.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/score_reset_screens.h"
#include "tests/signal_names.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"

namespace {

using testing_support::Holds;
using testing_support::kList;
using testing_support::kSetting;
using testing_support::kResetList;
using testing_support::ReachPassword;
using testing_support::ReachTitle;
using testing_support::SameModes;
using testing_support::SignalName;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

using testing_support::kOldList;
using testing_support::kListReplaced;
// A check that takes most of a second, of the right password: time enough
// for a signal to come in the middle of it.
const std::string kSlowSetting =
    "reset_password = $2b$13$abcdefghijklmnopqrstuugvEmet/3zPLs82QToJWPHANh/dQoUnS\n";

// Where in the run the signal comes.
enum class Stage { kTitle, kEntry, kCheck, kRewritten, kExiting };

std::string Describe(Stage stage) {
  switch (stage) {
    case Stage::kTitle: return "at the title";
    case Stage::kEntry: return "in the entry";
    case Stage::kCheck: return "during the check";
    case Stage::kRewritten: return "after the rename";
    case Stage::kExiting: return "at the exit after a reset";
  }
  return "";
}

class Signals : public testing_support::GameDirectory {
 protected:
  // Starts score-reset and takes it to `stage`.
  std::unique_ptr<TerminalRun> Start(Stage stage, bool job_control = false) {
    if (stage == Stage::kCheck) {
      WriteFileBytes(directory_.File(kSetting), kSlowSetting);
    }
    testing_support::RunOptions options;
    options.job_control = job_control;
    if (stage == Stage::kRewritten) {
      options.environment = {std::string("LD_PRELOAD=") + FAULTS_LIBRARY,
                             "FAULT_STOP_AFTER=renameat:1"};
    }
    if (stage == Stage::kExiting) {
      options.environment = {std::string("LD_PRELOAD=") + FAULTS_LIBRARY,
                             "FAULT_STOP_AT_EXIT=1"};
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

// Sent by another process, typed at the keyboard, or the terminal gone.
enum class Way { kSent, kTypedCtrlC, kHangUp };

struct Arrival {
  int signal_number;
  Way way;
  Stage stage;
};

std::string Name(const Arrival& arrival) {
  const char* way = arrival.way == Way::kTypedCtrlC ? "_typed"
                    : arrival.way == Way::kHangUp   ? "_by_hang_up"
                                                    : "_sent";
  std::string stage = Describe(arrival.stage);
  std::replace(stage.begin(), stage.end(), ' ', '_');
  return SignalName(arrival.signal_number) + way + "_" + stage;
}

void PrintTo(const Arrival& value, std::ostream* out) { *out << Name(value); }

// Every signal that the program takes as ending it, at every stage: the
// session's own table, and the fault signals, which, sent by another
// process, say nothing of the program and are ending signals like the
// others. Ctrl-C typed and a hang-up at the title and in the entry.
std::vector<Arrival> Arrivals() {
  std::vector<Arrival> arrivals;
  const std::vector<int> ending = console::EndingSignals();
  std::vector<int> signals = ending;
  const std::vector<int> faults = console::FaultSignals();
  signals.insert(signals.end(), faults.begin(), faults.end());
  for (const Stage stage : {Stage::kTitle, Stage::kEntry, Stage::kCheck, Stage::kRewritten,
                            Stage::kExiting}) {
    // At the exit the session is gone, and a fault signal has its default
    // action again; an ending signal stays ignored until the end.
    const std::vector<int>& sent = stage == Stage::kExiting ? ending : signals;
    for (const int signal_number : sent) {
      // Of the real-time signals, the first and the last stand for all.
      if (signal_number > SIGRTMIN && signal_number < SIGRTMAX) continue;
      arrivals.push_back({signal_number, Way::kSent, stage});
    }
    if (stage <= Stage::kEntry) {
      arrivals.push_back({SIGINT, Way::kTypedCtrlC, stage});
      arrivals.push_back({SIGHUP, Way::kHangUp, stage});
    }
  }
  return arrivals;
}

class SignalArrives : public Signals, public testing::WithParamInterface<Arrival> {};

TEST_P(SignalArrives, HandsTheTerminalBackAndEndsTheRunByItself) {
  const auto [signal_number, way, stage] = GetParam();
  auto run = Start(stage);
  if (way == Way::kSent) kill(run->pid(), signal_number);
  if (way == Way::kTypedCtrlC) run->Type("\x03");
  if (way == Way::kHangUp) run->HangUp();
  if (stage >= Stage::kRewritten) kill(run->pid(), SIGCONT);
  if (stage >= Stage::kRewritten) {
    // Held through the rewrite and ignored once the list is replaced, so
    // that the status says so.
    EXPECT_TRUE(testing_support::ExitsWith(*run, kListReplaced));
    EXPECT_TRUE(Holds(*run, File(kList), kResetList));
  } else {
    EXPECT_TRUE(testing_support::EndsBySignal(*run, signal_number));
    EXPECT_TRUE(Holds(*run, File(kList), kOldList));
  }
  // A terminal that hung up has nothing left to restore.
  if (way != Way::kHangUp) {
    EXPECT_TRUE(SameModes(run->modes_now(), run->modes_before()));
    EXPECT_TRUE(run->cursor_visible());
    EXPECT_TRUE(run->pen_is_default());
  }
  EXPECT_EQ(testing_support::ListNames(directory_.path()), kSetting + " " + kList);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, SignalArrives, testing::ValuesIn(Arrivals()),
                         [](const auto& info) { return Name(info.param); });

// The table the session and the test above read, checked against the kernel:
// every signal whose default ends a process (SIGKILL and SIGSTOP aside, which
// no program can catch) is one the session takes over, and no other is.
TEST(SignalTable, HoldsEverySignalWhoseDefaultEndsAProcess) {
  std::vector<int> taken = console::EndingSignals();
  const std::vector<int> faults = console::FaultSignals();
  taken.insert(taken.end(), faults.begin(), faults.end());
  std::sort(taken.begin(), taken.end());
  std::vector<int> ending;
  for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    if (signal_number > __SIGRTMAX && signal_number < SIGRTMIN) continue;  // the C library's
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(signal_number, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      raise(signal_number);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
    if (WIFSTOPPED(status)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      continue;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal_number) {
      ending.push_back(signal_number);
    }
  }
  EXPECT_EQ(taken, ending);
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
  EXPECT_TRUE(testing_support::ExitsWith(*run, kListReplaced));
  EXPECT_TRUE(Holds(*run, File(kList), kResetList));
  EXPECT_TRUE(SameModes(run->modes_now(), run->modes_before()));
}

// An ending signal and a fault signal, each sent by another process to a
// run that was started ignoring it: the run goes on as if none had come.
// SIGILL, since the sanitizers take SIGSEGV, SIGBUS and SIGFPE over as the
// program starts, before anything of the program's own runs.
// It is sent at the title, then again and again from Enter to the end, so
// that it also comes while the password is checked, when an ending signal
// would end the run at once, and while the list is rewritten.
TEST_F(Signals, ASignalIgnoredAtStartStaysIgnored) {
  for (const int signal_number : {SIGTERM, SIGILL}) {
    SCOPED_TRACE(SignalName(signal_number));
    WriteFileBytes(directory_.File(kList), kOldList);
    testing_support::RunOptions options;
    options.ignored_signals = {signal_number};
    TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
    ASSERT_TRUE(ReachTitle(run));
    kill(run.pid(), signal_number);
    ASSERT_TRUE(ReachPassword(run));
    std::atomic<bool> ended = false;
    run.Type("tulip\r");
    std::thread sender([&] {
      // A run that has ended is a zombie until it is waited for, and takes
      // the signal without harm.
      while (!ended) {
        kill(run.pid(), signal_number);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    EXPECT_TRUE(testing_support::ExitsWith(run, kListReplaced));
    ended = true;
    sender.join();
    EXPECT_TRUE(Holds(run, File(kList), kResetList));
  }
}

}  // namespace
