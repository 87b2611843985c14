// The phases of a run, as the program enters them: what the signals that end
// programs do in each, however often a phase is entered.
#include "console/terminal/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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

}  // namespace
