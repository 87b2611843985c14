// The files of a game's directory as an operator finds them on disk: their
// names and a reset list's bytes. The one place the tests spell these; every
// other test takes them from the programs' own constants.
#include <gtest/gtest.h>

#include "tests/exit_statuses.h"
#include "tests/piped_run.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"

namespace {

using testing_support::Holds;
using testing_support::ListNames;
using testing_support::ReadFileBytes;
using testing_support::kListReplaced;
using testing_support::kPasswordSet;

TEST(GameFiles, AreNamedAndWrittenAsAnOperatorFindsThem) {
  testing_support::TempDirectory directory;
  const testing_support::PipedRun set =
      testing_support::RunPiped({SCORE_RESET_PASSWD_PROGRAM}, directory.path(), "tulip\ntulip\n");
  ASSERT_EQ(set.status, kPasswordSet) << set.errors;
  EXPECT_EQ(ListNames(directory.path()), "score-reset.conf");

  testing_support::TerminalRun run(SCORE_RESET_PROGRAM, directory.path());
  ASSERT_TRUE(testing_support::ReachPassword(run));
  run.Type("tulip\r");
  ASSERT_TRUE(testing_support::ExitsWith(run, kListReplaced));
  EXPECT_EQ(ListNames(directory.path()), "score-reset.conf score.seq");
  EXPECT_TRUE(Holds(run, directory.File("score.seq"),
                    "\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n"
                    "\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n\"xx\",0\r\n"));
}

}  // namespace
