// Runs a program on a pseudo-terminal and reads its screen through libvterm,
// a real terminal emulator, as a person at that terminal would see it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testing_support {

struct RunOptions {
  std::vector<std::string> arguments;
  int rows = 25;
  int columns = 80;
  // "NAME=value", added to the program's environment.
  std::vector<std::string> environment;
  // Where standard output goes instead of the terminal, if anywhere.
  std::string output_file;
  // Signals the program starts ignoring, as under nohup.
  std::vector<int> ignored_signals;
  // Runs the program as a shell runs a job: in a process group of its own,
  // in the terminal's foreground, so that it can be stopped and continued.
  bool job_control = false;
  // Runs the program as this user and group instead of the test's own, with
  // the supplementary groups given, none unless given.
  uid_t user = 0;
  gid_t group = 0;
  std::vector<gid_t> other_groups;
  // Lets the program dump core, as `ulimit -c unlimited` does.
  bool core_dumps = false;
  // Whether the terminal is the program's controlling terminal; without it
  // the program starts in a session with none, as under `su -c`, its
  // standard input still the terminal.
  bool controlling_terminal = true;
  // Standard input is the terminal opened for reading alone, not the
  // descriptor that reads and writes it.
  bool input_read_only = false;
  // The file mode creation mask the program starts with.
  mode_t umask = 022;
  // Resource limits (RLIMIT_FSIZE and the like) set as `ulimit` would, soft
  // and hard alike.
  std::vector<std::pair<int, rlim_t>> limits;
  // Changes the terminal's modes before the program starts, as `stty` in
  // its shell would.
  std::function<void(termios&)> set_modes;
};

struct ScreenCell {
  std::string text;  // " " for a blank cell
  int foreground;    // palette index, or -1 for the terminal's default
  int background;
};

// In a child about to run a program: what keeps it from starting is said on
// standard error, with errno's words, so that the test fails at once and says
// why; then the child ends with `status`.
[[noreturn]] void GiveUpInChild(const std::string& what, int status);

// A copy of `program` (or library) that any user may run, for the tests
// that run programs as another user: the build tree may lie in a folder that
// only its owner may enter. The copies are removed when the tests end.
std::string ReachableByAnyone(const std::string& program);

// The UTF-8 bytes of the code point `c`, as a cell of the screen holds it.
std::string Utf8(uint32_t c);

// Every field of the two, flags, line discipline, control characters and
// speeds alike.
bool SameModes(const termios& a, const termios& b);

class TerminalRun {
 public:
  // Starts `program` in `directory` on a new terminal; standard error goes to
  // a pipe of its own.
  TerminalRun(const std::string& program, const std::string& directory,
              RunOptions options = {});
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  ~TerminalRun();

  void Type(const std::string& bytes);
  // Reads the program's output until `ready` holds; false when a generous
  // time limit, which only guards against a hang, passes first.
  bool WaitFor(const std::function<bool()>& ready);
  bool WaitForText(int row, int column, const std::string& text);
  // Waits for the program to end and gives its wait status, or -1 if it
  // did not end in time (it is then killed).
  int WaitForExit();

  std::string Row(int row) const;  // the whole row, blanks included
  ScreenCell Cell(int row, int column) const;
  bool cursor_visible() const { return cursor_visible_; }
  // Where the cursor stands, row and column counted from 1.
  std::pair<int, int> cursor() const;
  // Whether text written now would have the terminal's default attributes.
  bool pen_is_default() const;
  // Closes the terminal's far end, as a dropped connection does; the program
  // sees a hang-up.
  void HangUp();
  // The CPU time the program has used so far, in clock ticks.
  long cpu_ticks() const;
  // Gives the terminal a new size, as a resized window does; the program
  // gets SIGWINCH.
  void Resize(int rows, int columns);
  // Forgets the screen, as if the terminal had been cleared by another hand.
  void ForgetScreen();
  // The largest resident memory of the ended program, in KiB.
  long peak_memory_kib() const { return peak_memory_kib_; }
  // Whether the program is stopped (by SIGSTOP, SIGTSTP and the like).
  bool stopped() const;
  // Every byte the program sent to the terminal.
  const std::string& output() const { return output_; }
  const std::string& error_output() const { return error_output_; }
  // What the program said, for a failing test to print: how it ended (or
  // that it is still running), its standard error, and the screen as it
  // stands, blank rows left out. Reads what the program sent meanwhile.
  std::string Account();
  termios modes_before() const { return modes_before_; }
  termios modes_now() const;
  pid_t pid() const { return pid_; }

 private:
  void Pump(int timeout_ms);
  void DrainErrors();
  [[noreturn]] void RunInChild(const std::string& program,
                               const std::string& directory,
                               const RunOptions& options, int error_pipe,
                               int report_pipe);

  pid_t pid_ = -1;    // the program
  pid_t child_ = -1;  // what the test waits for: the program, or its shell
  int master_ = -1;
  int slave_ = -1;
  int errors_ = -1;
  int pidfd_ = -1;  // the child's, readable once it has ended
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  std::string output_;
  std::string error_output_;
  termios modes_before_ = {};
  int exit_status_ = -1;
  long peak_memory_kib_ = 0;
};

}  // namespace testing_support
