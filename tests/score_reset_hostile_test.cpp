// Hostile keyboard input and broken settings: nothing crashes, hangs, spins or
// grows without bound, and nothing but the right word resets the list.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/hint.h"
#include "setting/password_setting.h"
#include "tests/exit_statuses.h"
#include "tests/game_files.h"
#include "tests/password_hash.h"
#include "tests/score_reset_screens.h"
#include "tests/temp_directory.h"
#include "tests/terminal_run.h"

namespace {

using testing_support::Holds;
using testing_support::kList;
using testing_support::kSetting;
using testing_support::kResetList;
using testing_support::ReachPassword;
using testing_support::ReachTitle;
using testing_support::ReadFileBytes;
using testing_support::TerminalRun;
using testing_support::WriteFileBytes;

using testing_support::kOldList;
using testing_support::kListReplaced;
using testing_support::kListKept;
using testing_support::kCannotStart;
// What hostile input may add to the memory of a plain run: far more than the
// program needs, far less than a buffer that grew with a megabyte of input.
constexpr long kMemoryAllowanceKib = 512;

std::string ControlBytes() {
  std::string bytes;
  for (int c = 0; c < 0x20; ++c) {
    // Enter ends the entry, and the interrupt, quit and suspend keys are the
    // terminal's signals.
    if (c == '\r' || c == '\n' || c == 0x03 || c == 0x1c || c == 0x1a) continue;
    bytes += static_cast<char>(c);
  }
  return bytes + "\x7f";
}

struct Hostile {
  const char* name;
  std::string at_title;  // typed at the title, ending with the space bar
  std::vector<std::string> typed;  // at the password screen, with a pause
                                   // between the parts
  int status;
};

void PrintTo(const Hostile& value, std::ostream* out) { *out << value.name; }

class HostileInput : public testing_support::GameDirectory,
                     public testing::WithParamInterface<Hostile> {
 protected:
  // Types at the title, then the parts at the password screen, with a pause
  // between them, and waits for the end.
  int Run(TerminalRun& run, const std::string& at_title,
          const std::vector<std::string>& typed) {
    EXPECT_TRUE(ReachTitle(run));
    run.Type(at_title);
    EXPECT_TRUE(testing_support::Shows(run, testing_support::kPrompt));
    for (std::size_t i = 0; i < typed.size(); ++i) {
      // Long past the program's wait for the rest of an escape sequence.
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(600));
      run.Type(typed[i]);
    }
    return run.WaitForExit();
  }
  // Under AddressSanitizer, freed memory is kept back for a while to catch
  // its use after free, and stack frames are moved to heaps of their own to
  // catch a use after return; a burst of input makes much of both. What the
  // sanitizer keeps for itself is left out of what is measured. Other builds
  // ignore the variable.
  static testing_support::RunOptions Measured() {
    const char* given = std::getenv("ASAN_OPTIONS");
    testing_support::RunOptions options;
    options.environment = {std::string("ASAN_OPTIONS=") + (given != nullptr ? given : "") +
                           ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
                           ":detect_stack_use_after_return=0"};
    return options;
  }
  // The peak memory of a run with nothing hostile in it.
  long PlainPeakMemory() {
    TerminalRun plain(SCORE_RESET_PROGRAM, directory_.path(), Measured());
    Run(plain, " ", {"x\r"});
    return plain.peak_memory_kib();
  }
};

TEST_P(HostileInput, IsTakenWithoutHarm) {
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), Measured());
  const int status = Run(run, GetParam().at_title, GetParam().typed);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
  EXPECT_TRUE(Holds(run, directory_.File(kList),
                    GetParam().status == kListReplaced ? kResetList : kOldList));
  EXPECT_LT(run.peak_memory_kib(), PlainPeakMemory() + kMemoryAllowanceKib);
  EXPECT_EQ(run.Row(5), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileInput,
    testing::Values(
        Hostile{"megabyte_without_newline", " ", {std::string(1 << 20, 'a'), "\r"}, kListKept},
        Hostile{"nul_bytes", " ", {std::string(4096, '\0') + "\r"}, kListKept},
        Hostile{"invalid_utf8", " ", {"\xff\xfe\xc0\x80\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82\r"},
                kListKept},
        Hostile{"lone_escape", " ", {"\x1b", "\r"}, kListKept},
        Hostile{"lone_escape_ignored", " ", {"tu", "\x1b", "lip\r"}, kListReplaced},
        Hostile{"escape_sequences", " ", {"tu\x1b[A\x1b[1;5C\x1bOP\x1b[[A\x1b[200~lip\r"},
                kListReplaced},
        Hostile{"alt_takes_its_letter", " ", {"tu\x1blip\r"}, kListKept},
        Hostile{"endless_sequence", " ", {"\x1b[" + std::string(100000, '1') + "\r"}, kListKept},
        Hostile{"burst_before_space", std::string(100000, 'q') + " ", {"x\r"}, kListKept},
        Hostile{"burst_then_the_word", std::string(100000, 'q') + " ", {"tulip\r"}, kListReplaced},
        Hostile{"control_bytes_at_title", ControlBytes() + " ", {"\r"}, kListKept},
        Hostile{"control_bytes_in_entry", " ", {ControlBytes() + "\r"}, kListKept},
        Hostile{"control_bytes_around_the_word", " ", {"\x01tu\x02lip\x7f\x7f\x15tulip\r"},
                kListReplaced},
        Hostile{"word_too_long_for_the_row", " ", {std::string(200, 'a') + "\r"}, kListKept}),
    [](const auto& info) { return std::string(info.param.name); });

class KeyboardEnd : public HostileInput {};

TEST_F(KeyboardEnd, AHangUpEndsTheProgramWithTheListUntouched) {
  for (bool ignoring_hang_ups : {false, true}) {
    for (bool in_entry : {false, true}) {
      testing_support::RunOptions options;
      if (ignoring_hang_ups) options.ignored_signals = {SIGHUP};
      TerminalRun run(SCORE_RESET_PROGRAM, directory_.path(), options);
      ASSERT_TRUE(ReachTitle(run));
      if (in_entry) {
        ASSERT_TRUE(ReachPassword(run));
        run.Type("tuli");
      }
      run.HangUp();
      // Under nohup the end of the keyboard ends the program.
      EXPECT_TRUE(ignoring_hang_ups ? testing_support::ExitsWith(run, kListKept)
                                    : testing_support::EndsBySignal(run, SIGHUP));
      EXPECT_TRUE(Holds(run, directory_.File(kList), kOldList));
    }
  }
}

TEST_F(KeyboardEnd, WaitingForKeysTakesNoProcessorTime) {
  TerminalRun run(SCORE_RESET_PROGRAM, directory_.path());
  ASSERT_TRUE(ReachTitle(run));
  for (const std::string& pending : {std::string(), std::string("\x1b["), std::string("\xe2")}) {
    run.Type(pending);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long before = run.cpu_ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A tick is 10 ms; a program that polled without waiting would use
    // about fifty of them here.
    EXPECT_LE(run.cpu_ticks() - before, 2) << "waiting after \"" << pending << "\"";
  }
}

struct Broken {
  const char* name;
  std::string setting;  // the file's text; "<dir>" for a directory, "<fifo>"
                        // for a FIFO, "<none>" for none, "<good>" for a sound
                        // one
  std::string message;
  int rows = 25;
  int columns = 80;
  bool screen_to_a_file = false;  // the terminal is then the keyboard alone
  // score.seq: "<old>" the old list, "<none>" none, "<dir>" a directory.
  std::string list = "<old>";
};

void PrintTo(const Broken& value, std::ostream* out) { *out << value.name; }

class StartRefusal : public testing::TestWithParam<Broken> {};

TEST_P(StartRefusal, StopsTheProgramBeforeItDraws) {
  testing_support::TempDirectory directory;
  const std::string list = directory.File(kList);
  if (GetParam().list == "<old>") WriteFileBytes(list, kOldList);
  if (GetParam().list == "<dir>") {
    ASSERT_EQ(mkdir(list.c_str(), 0755), 0);
  }
  const std::string conf = directory.File(kSetting);
  if (GetParam().setting == "<dir>") {
    ASSERT_EQ(mkdir(conf.c_str(), 0755), 0);
  } else if (GetParam().setting == "<fifo>") {
    // Opened as a file that would wait for a writer, it would hang the start.
    ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);
  } else if (GetParam().setting == "<huge>") {
    WriteFileBytes(conf, std::string(10 << 20, '#'));
  } else if (GetParam().setting == "<good>") {
    WriteFileBytes(conf, testing_support::SettingFor("tulip"));
  } else if (GetParam().setting != "<none>") {
    WriteFileBytes(conf, GetParam().setting);
  }
  testing_support::RunOptions options;
  options.rows = GetParam().rows;
  options.columns = GetParam().columns;
  if (GetParam().screen_to_a_file) options.output_file = directory.File("screen.log");
  TerminalRun run(SCORE_RESET_PROGRAM, directory.path(), options);
  EXPECT_TRUE(testing_support::ExitsWith(run, kCannotStart));
  EXPECT_EQ(run.output(), "");
  if (GetParam().screen_to_a_file) {
    EXPECT_TRUE(Holds(run, directory.File("screen.log"), ""));
  }
  EXPECT_EQ(run.error_output(), "score-reset: " + GetParam().message + "\n");
  if (GetParam().list == "<old>") {
    EXPECT_TRUE(Holds(run, list, kOldList));
  }
}

// The hint of a setting of the runner's own that score-reset refuses.
const std::string kHint = "\nhint: you can set the password anew: score-reset-passwd";
// The hint of what stands at the setting's name that root takes back.
const std::string kRootReplacesIt = setting::RootReplacesIt();

// What a terminal of `rows` by `columns`, smaller than the least, is refused
// with.
std::string TooSmall(int rows, int columns) {
  const std::string needed = std::to_string(testing_support::kLeastColumns) + " by " +
                             std::to_string(testing_support::kLeastRows);
  return "the terminal is too small: " + std::to_string(columns) + " by " + std::to_string(rows) +
         ", and it needs " + needed + "\nhint: you can enlarge the window to " + needed;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartRefusal,
    testing::Values(
        Broken{"missing", "<none>",
               "cannot read " + kSetting + ": No such file or directory\n"
               "hint: you can set the password: score-reset-passwd"},
        // Likely the wrong directory: the hint must not lead to a new list here.
        Broken{.name = "missing_beside_no_list",
               .setting = "<none>",
               .message = "nothing to reset here: no " + kList + ", no " + kSetting +
                          "\nhint: you can run score-reset where the game keeps its " + kList,
               .list = "<none>"},
        // What surely stops the rewrite is said before both confirmations.
        Broken{.name = "list_a_directory",
               .setting = "<good>",
               .message = "cannot rewrite " + kList + ": Is a directory",
               .list = "<dir>"},
        Broken{"empty", "", kSetting + ": no reset_password line" + kHint},
        Broken{"plain_word", "reset_password = tulip\n",
               kSetting + ":1: reset_password is not a password hash" + kHint},
        Broken{"des", "reset_password = abJnggxhB/yWI\n",
               kSetting + ":1: reset_password uses a weak hashing method" + kHint},
        Broken{"md5", "reset_password = $1$saltsalt$2vnaRpHa6Jxjz5n83ok8Z0\n",
               kSetting + ":1: reset_password uses a weak hashing method" + kHint},
        Broken{"garbage", "\x7f" "ELF\x02\x01\x01\n\x00\x00",
               kSetting + ":1: expected \"reset_password = HASH\"" + kHint},
        Broken{"unknown_key", "reset_word = x\n",
               kSetting + ":1: unknown key \"reset_word\": " + setting::KnownKeys() + kHint},
        Broken{"hash_cut_short",
               "reset_password = $y$j9T$FDW6mpkGQzrjXISjZomLb/$DUkkIa.yxDGIUopAwtHIt8EGGo2HieR6wb4/tYudcx\n",
               kSetting + ":1: reset_password is not a whole hash" + kHint},
        Broken{"directory", "<dir>",
               "cannot read " + kSetting + ": Is a directory\nhint: " +
                   base::Person(0, "root") + " can look inside it, then remove it and set the "
                   "password: rm -r " + kSetting + " && score-reset-passwd"},
        Broken{"fifo", "<fifo>",
               "cannot read " + kSetting + ": not a regular file" + kRootReplacesIt},
        Broken{"huge", "<huge>",
               "cannot read " + kSetting + ": File too large (more than 65536 bytes)"},
        // The least terminal as a person reads of it, spelled out here alone.
        Broken{"terminal_80x22", "<good>",
               "the terminal is too small: 80 by 22, and it needs 80 by 23\n"
               "hint: you can enlarge the window to 80 by 23", 22, 80},
        Broken{"terminal_60x20", "<good>", TooSmall(20, 60), 20, 60},
        Broken{"terminal_one_row_short", "<good>",
               TooSmall(testing_support::kLeastRows - 1, testing_support::kLeastColumns),
               testing_support::kLeastRows - 1, testing_support::kLeastColumns},
        Broken{"terminal_one_column_short", "<good>",
               TooSmall(25, testing_support::kLeastColumns - 1), 25,
               testing_support::kLeastColumns - 1},
        Broken{"screen_to_a_file_keyboard_60x20", "<good>", TooSmall(20, 60), 20, 60, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
