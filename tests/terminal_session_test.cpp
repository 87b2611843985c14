// The phases of a run, as the program enters them: what the signals that end
// programs do in each, however often a phase is entered.
#include "console/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "base/errors.h"
#include "base/signal_action.h"

namespace {

using base::RunPhase;

bool Waiting(int signal_number) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signal_number) == 1;
}

TEST(TerminalSession, ASecondRewriteHoldsTheEndingSignalsAsTheFirst) {
  // A rewrite finished earlier in this process, by another test, leaves the
  // ending signals ignored until the process ends, as a run's does.
  signal(SIGUSR1, SIG_DFL);
  int keyboard[2];
  ASSERT_EQ(pipe(keyboard), 0);
  const int screen = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(screen, 0);
  {
    console::TerminalSession session(keyboard[0], screen);
    for (int rewrite = 1; rewrite <= 2; ++rewrite) {
      session.Enter(RunPhase::kRewriting);
      raise(SIGUSR1);
      EXPECT_TRUE(Waiting(SIGUSR1)) << "rewrite " << rewrite << ": not held";
      // Once the file is replaced, the signal is thrown away.
      session.Enter(RunPhase::kRewritten);
      EXPECT_FALSE(Waiting(SIGUSR1)) << "rewrite " << rewrite;
    }
    session.Enter(RunPhase::kDialogue);
  }
  close(keyboard[0]);
  close(keyboard[1]);
  close(screen);
}

// A signal's action that the kernel refuses is an error like any other
// call's, named by the signal, and the action is left as it was.
TEST(SignalAction, ARefusalIsThrownAsTheCallersError) {
  try {
    base::TakeSignalAction<base::TerminalError>(SIGKILL, base::SignalAction(SIG_IGN));
    ADD_FAILURE() << "SIGKILL was taken over";
  } catch (const base::TerminalError& error) {
    EXPECT_STREQ(error.what(), "cannot take SIGKILL (9) over: Invalid argument");
  }
  struct sigaction now = {};
  ASSERT_EQ(sigaction(SIGKILL, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
