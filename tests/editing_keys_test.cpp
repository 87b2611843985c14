// The terminal's own editing keys, as its person set them with stty before
// the program started: taken at score-reset's password screen and at
// score-reset-passwd's prompts as a canonical line would take them, beside
// the keys taken there anyway.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/piped_run.h"
#include "tests/score_reset_screens.h"
#include "tests/terminal_run.h"

namespace {

using testing_support::Holds;
using testing_support::kList;
using testing_support::kListKept;
using testing_support::kListReplaced;
using testing_support::kOldList;
using testing_support::kPasswordRefused;
using testing_support::kPasswordSet;
using testing_support::kResetList;
using testing_support::TerminalRun;

// Ctrl-A, Ctrl-B and Ctrl-X: keys that mean nothing to either program
// unless the terminal says so.
constexpr char kCtrlA = 0x01;
constexpr char kCtrlB = 0x02;
constexpr char kCtrlX = 0x18;

struct KeysCase {
  const char* name;
  std::function<void(termios&)> set_modes;
  // Typed at the password screen, before Enter.
  std::string typed;
  int status;
};

void PrintTo(const KeysCase& value, std::ostream* out) { *out << value.name; }

class EditingKeys : public testing_support::GameDirectory,
                    public testing::WithParamInterface<KeysCase> {};

TEST_P(EditingKeys, AreTakenAtThePasswordScreenAsTheTerminalSetsThem) {
  testing_support::RunOptions options;
  options.set_modes = GetParam().set_modes;
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
  ASSERT_TRUE(testing_support::ReachPassword(run)) << run.Account();
  run.Type(GetParam().typed + "\r");
  EXPECT_TRUE(testing_support::ExitsWith(run, GetParam().status));
  EXPECT_TRUE(Holds(run, File(kList), GetParam().status == kListReplaced ? kResetList : kOldList));
  EXPECT_TRUE(testing_support::SameModes(run.modes_now(), run.modes_before()));
}

INSTANTIATE_TEST_SUITE_P(
    Stty, EditingKeys,
    testing::Values(
        KeysCase{"kill_set_to_ctrl_x", [](termios& m) { m.c_cc[VKILL] = kCtrlX; },
                 std::string("wrong") + kCtrlX + "tulip", kListReplaced},
        KeysCase{"erase_set_to_ctrl_b", [](termios& m) { m.c_cc[VERASE] = kCtrlB; },
                 std::string("tulipp") + kCtrlB, kListReplaced},
        KeysCase{"word_erase_set_to_ctrl_a",
                 [](termios& m) {
                   m.c_cc[VWERASE] = kCtrlA;
                   m.c_lflag |= IEXTEN;
                 },
                 std::string("wrong") + kCtrlA + "tulip", kListReplaced},
        // As a canonical line takes it: without extended processing there
        // is no word-erase.
        KeysCase{"word_erase_without_extended_processing",
                 [](termios& m) {
                   m.c_cc[VWERASE] = kCtrlA;
                   m.c_lflag &= ~IEXTEN;
                 },
                 std::string("wrong") + kCtrlA + "tulip", kListKept},
        // A disabled key is no key: the byte it is set to stays what it is.
        KeysCase{"kill_disabled", [](termios& m) { m.c_cc[VKILL] = _POSIX_VDISABLE; },
                 std::string("wrong") + '\0' + "tulip", kListKept},
        // The keys taken anyway still are.
        KeysCase{"ctrl_u_beside_a_kill_of_ctrl_x", [](termios& m) { m.c_cc[VKILL] = kCtrlX; },
                 "wrong\x15tulip", kListReplaced}),
    [](const auto& info) { return std::string(info.param.name); });

// The setter's prompts take the same keys: its kill, and its end-of-file,
// which backs out at an empty prompt as Ctrl-D does.
TEST_F(EditingKeys, AreTakenAtTheSettersPrompts) {
  testing_support::RunOptions options;
  options.set_modes = [](termios& m) {
    m.c_cc[VKILL] = kCtrlX;
    m.c_cc[VEOF] = kCtrlB;
  };
  const std::string setting = File(testing_support::kSetting);
  {
    TerminalRun set(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
    ASSERT_TRUE(set.WaitFor([&] { return set.output().ends_with("New reset password: "); }))
        << set.Account();
    set.Type(std::string(1, kCtrlB));
    EXPECT_TRUE(testing_support::ExitsWith(set, kPasswordRefused));
    EXPECT_TRUE(set.error_output().ends_with(
        "score-reset-passwd: the input ended before both entries; nothing was written\n"))
        << set.Account();
  }
  TerminalRun set(SCORE_RESET_PASSWD_PROGRAM, directory_.path(), options);
  for (const char* prompt : {"New reset password: ", "Retype the password: "}) {
    ASSERT_TRUE(set.WaitFor([&] { return set.output().ends_with(prompt); })) << set.Account();
    set.Type(std::string("wrong") + kCtrlX + "daisy\r");
  }
  EXPECT_TRUE(testing_support::ExitsWith(set, kPasswordSet));
  const auto reset =
      testing_support::RunPiped({SCORE_RESET_PROGRAM}, directory_.path(), " daisy\r");
  EXPECT_EQ(reset.status, kListReplaced) << reset.errors;
}

}  // namespace
