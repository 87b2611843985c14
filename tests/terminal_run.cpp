/*
 * Forks a program onto a pseudo-terminal and feeds what it writes there to a libvterm emulator,
 * whose cells, cursor and pen the queries then read. Nothing reads in the background: Pump moves
 * waiting bytes into the emulator and the record of output, so new output reaches the screen only
 * when a wait, Type, Account or Resize calls it. The end of a run hangs on exit_status_, which is
 * -1 until the child is collected, -2 after a kill on timeout, and otherwise the raw wait status.
 * With job control child_ is a small shell and pid_ the job under it.
 */
#include "tests/terminal_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern "C" {
#include <vterm.h>
}

namespace testing_support {

namespace {

// Generous: only a hang should ever reach it.
constexpr auto kTimeLimit = std::chrono::seconds(20);

int ColourOf(const VTermColor& colour, bool foreground) {
  // The default mark is a flag apart from the colour's kind, so it is asked for first: a default
  // colour still carries an index or RGB value that would otherwise be taken for the program's
  // choice.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour)
                 : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;  // a colour given as RGB, which this program never sends
}

}  // namespace

bool SameModes(const termios& a, const termios& b) {
  // Compared member by member, since padding between the members could differ in two equal
  // settings.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         a.c_line == b.c_line &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

namespace {

// The program copied where any user can reach it: the build tree may lie in
// a folder that only its owner may enter, such as root's home. One copy per
// program, removed when the tests end.
class ReachableCopies {
 public:
  ~ReachableCopies() {
    // The overload with an error code keeps a failed removal from throwing out of a destructor.
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  std::string Of(const std::string& program) {
    if (folder_.empty()) {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "score-reset-programs.XXXXXX").string();
      // mkdtemp writes the real name over the X's and makes the folder with mode 0700, so without
      // the chmod another user still could not enter it.
      if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0755) < 0) {
        throw std::runtime_error("cannot make a folder for the programs");
      }
      folder_ = pattern;
    }
    const std::string copy =
        folder_ + "/" + std::filesystem::path(program).filename().string();
    if (!std::filesystem::exists(copy)) {
      std::filesystem::copy_file(program, copy);
      std::filesystem::permissions(copy, std::filesystem::perms(0755));
    }
    return copy;
  }

 private:
  std::string folder_;
};

}  // namespace

[[noreturn]] void GiveUpInChild(const std::string& what, int status) {
  const std::string message = "test harness: " + what + ": " + strerror(errno) + "\n";
  // Both paths end with the same status, whether or not the message got out. _exit skips the
  // destructors of static objects, so a child cannot remove the folder of copies its parent still
  // uses.
  if (write(2, message.data(), message.size()) < 0) _exit(status);
  _exit(status);
}

std::string ReachableByAnyone(const std::string& program) {
  // Built at the first call and destroyed at the normal end of the process, which is when the
  // copies go.
  static ReachableCopies copies;
  return copies.Of(program);
}

TerminalRun::TerminalRun(const std::string& given_program, const std::string& directory,
                         RunOptions options) {
  const std::string program =
      options.user != 0 ? ReachableByAnyone(given_program) : given_program;
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) < 0) {
    throw std::runtime_error("openpty failed");
  }
  // Zeroed first, as in modes_now, so that whatever tcgetattr leaves unset is equal in both.
  std::memset(&modes_before_, 0, sizeof modes_before_);
  if (options.set_modes) {
    termios modes;
    if (tcgetattr(slave_, &modes) < 0) throw std::runtime_error("tcgetattr failed");
    options.set_modes(modes);
    if (tcsetattr(slave_, TCSANOW, &modes) < 0) throw std::runtime_error("tcsetattr failed");
  }
  // Taken after set_modes, so a later comparison with modes_now measures the program's changes and
  // not the test's own.
  tcgetattr(slave_, &modes_before_);
  int error_pipe[2];
  int report_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) < 0 || pipe2(report_pipe, O_CLOEXEC) < 0) {
    throw std::runtime_error("pipe failed");
  }

  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    RunInChild(program, directory, options, error_pipe[1], report_pipe[1]);
  }
  // The parent must drop its writing ends: otherwise the read of the report below would wait for
  // ever if the child died before sending it, instead of meeting the end of the pipe.
  close(error_pipe[1]);
  close(report_pipe[1]);
  pid_ = child_;
  if (options.job_control) {
    pid_t job = -1;
    // The shell reports only after it has put the job in the foreground, so by the time the
    // constructor returns, typed keys reach the job.
    if (read(report_pipe[0], &job, sizeof job) != sizeof job) {
      throw std::runtime_error("the job did not start");
    }
    pid_ = job;
  }
  close(report_pipe[0]);
  // Wakes the waits the moment the program ends, where the kernel can say
  // so (Linux 5.3 on); elsewhere they find it at their next look.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, child_, 0));
  errors_ = error_pipe[0];
  // Pump and DrainErrors read until nothing is left, which would block on the last read if these
  // descriptors were not non-blocking.
  fcntl(errors_, F_SETFL, O_NONBLOCK);
  fcntl(master_, F_SETFL, O_NONBLOCK);

  vterm_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  // One table serves every run; the object a change belongs to arrives as the last argument,
  // `this` at the registration below.
  static VTermScreenCallbacks callbacks = {};
  callbacks.settermprop = [](VTermProp property, VTermValue* value, void* self) {
    if (property == VTERM_PROP_CURSORVISIBLE) {
      static_cast<TerminalRun*>(self)->cursor_visible_ = value->boolean;
    }
    return 1;
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

void TerminalRun::RunInChild(const std::string& program,
                             const std::string& directory,
                             const RunOptions& options, int error_pipe,
                             int report_pipe) {
  // Only a session leader without a controlling terminal can take one, so the new session has to
  // come before TIOCSCTTY.
  setsid();
  if (options.controlling_terminal) ioctl(slave_, TIOCSCTTY, 0);
  dup2(slave_, 0);
  if (options.input_read_only) {
    const char* name = ttyname(slave_);
    // O_NOCTTY keeps this open from making the terminal the controlling one when the options ask
    // for none.
    const int input = name != nullptr ? open(name, O_RDONLY | O_NOCTTY) : -1;
    if (input < 0 || dup2(input, 0) < 0) GiveUpInChild("cannot open the terminal to read", 124);
    close(input);
  }
  dup2(slave_, 1);
  if (!options.output_file.empty()) {
    // Opened before the switch of user and the chdir: the file is made with the test's own rights,
    // and a relative name counts from the test's folder.
    const int output = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (output < 0 || dup2(output, 1) < 0) _exit(125);
    close(output);
  }
  dup2(error_pipe, 2);
  // If the program kept a copy of the master, closing the test's would not hang up the terminal.
  close(master_);
  close(slave_);
  // The test runner's own signal settings must not leak into the program:
  // at a terminal, it starts with every signal at its default.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit core = options.core_dumps ? rlimit{RLIM_INFINITY, RLIM_INFINITY}
                                         : rlimit{0, 0};
  setrlimit(RLIMIT_CORE, &core);
  // Set while the child still has the test's rights, since raising a hard limit takes privilege
  // that setuid below may give up.
  for (const auto& [resource, most] : options.limits) {
    const rlimit limit = {most, most};
    if (setrlimit(resource, &limit) < 0) GiveUpInChild("cannot set a resource limit", 124);
  }
  // Groups go before the user: once setuid has given up root, neither setgroups nor setgid would
  // be allowed.
  if (options.group != 0 &&
      (setgroups(options.other_groups.size(), options.other_groups.data()) < 0 ||
       setgid(options.group) < 0)) {
    GiveUpInChild("cannot switch to group " + std::to_string(options.group), 124);
  }
  if (options.user != 0 && setuid(options.user) < 0) {
    GiveUpInChild("cannot switch to user " + std::to_string(options.user), 124);
  }
  if (chdir(directory.c_str()) < 0) GiveUpInChild("cannot enter " + directory, 126);
  umask(options.umask);

  if (options.job_control) {
    const pid_t job = fork();
    if (job > 0) {
      // A shell of the least kind: puts the job in the foreground, reports
      // it, and ends as the job ends.
      setpgid(job, job);
      // A background process that calls tcsetpgrp is sent SIGTTOU, which would stop it by default.
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(0, job);
      if (write(report_pipe, &job, sizeof job) != sizeof job) _exit(125);
      int status = 0;
      // WUNTRACED also reports stops, and the loop passes over them, so the shell outlives a
      // stopped job and leaves only when the job has ended.
      while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
      }
      if (WIFSIGNALED(status)) {
        // Dies by the job's own signal, so that the test's wait status reads as if it had waited
        // for the job itself.
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, getpid());
    // Back to the default before the exec, because an ignored signal stays ignored in the new
    // program.
    signal(SIGTTOU, SIG_DFL);
  }

  // After the reset of all signals above, which would undo it.
  for (int signal_number : options.ignored_signals) signal(signal_number, SIG_IGN);
  for (const auto& variable : options.environment) {
    // putenv keeps the pointer and not a copy; the strings belong to the options, which last until
    // the exec.
    putenv(const_cast<char*>(variable.c_str()));
  }
  // execv wants writable strings, so the arguments are copied. The vector must not change once
  // argv points into it.
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  GiveUpInChild("cannot run " + program, 127);
}

TerminalRun::~TerminalRun() {
  // A child already collected is left alone, as its number may by now belong to another process.
  // Under job control the job is killed as well as the shell, for it would outlive the shell's
  // SIGKILL.
  if (exit_status_ == -1 && child_ > 0) {
    kill(pid_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (vterm_ != nullptr) vterm_free(vterm_);
  if (master_ >= 0) close(master_);
  close(slave_);
  close(errors_);
  if (pidfd_ >= 0) close(pidfd_);
}

void TerminalRun::Type(const std::string& bytes) {
  if (master_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;  // the program is gone
    } else {
      // Pumping also empties the program's output, without which a program blocked on writing
      // would never get round to reading.
      Pump(10);  // the terminal's input queue is full; let the program read
    }
  }
}

void TerminalRun::Pump(int timeout_ms) {
  // Until it is waited for, the program's end is news too (poll passes over
  // a negative descriptor).
  pollfd ready[] = {{master_, POLLIN, 0}, {exit_status_ == -1 ? pidfd_ : -1, POLLIN, 0}};
  // Sleeps once at most, until output, the child's end or the timeout; the reads below then take
  // whatever there is. Standard error is not watched, so it is collected on the next wake.
  poll(ready, 2, timeout_ms);
  if (master_ < 0) {
    DrainErrors();
    return;
  }
  char bytes[4096];
  for (;;) {
    const ssize_t n = read(master_, bytes, sizeof bytes);
    if (n <= 0) break;
    output_.append(bytes, static_cast<std::size_t>(n));
    vterm_input_write(vterm_, bytes, static_cast<std::size_t>(n));
  }
  DrainErrors();
}

void TerminalRun::DrainErrors() {
  char bytes[4096];
  for (;;) {
    const ssize_t n = read(errors_, bytes, sizeof bytes);
    if (n <= 0) break;
    error_output_.append(bytes, static_cast<std::size_t>(n));
  }
}

bool TerminalRun::WaitFor(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  // The condition is tried before any reading, so one that already holds returns at once and
  // leaves newer output unread.
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A program that has ended will show nothing more: what it sent last is
    // all there is to wait for.
    siginfo_t ended = {};
    // WNOWAIT only looks and leaves the child to be collected, so that the wait4 in WaitForExit
    // can still get its status and memory use.
    if (exit_status_ == -1 &&
        waitid(P_PID, static_cast<id_t>(child_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == child_) {
      Pump(0);
      return ready();
    }
    Pump(20);
  }
  return true;
}

// The bytes of `c` in UTF-8.
std::string Utf8(uint32_t c) {
  // The lead byte tells the length and each later byte carries six bits: U+00E9 gives C3 A9, and
  // U+2502 gives E2 94 82.
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string TerminalRun::Account() {
  Pump(0);
  std::string account = "the program ";
  siginfo_t ended = {};
  if (exit_status_ == -2) {
    account += "did not end in time and was killed";
  } else if (exit_status_ >= 0 && WIFEXITED(exit_status_)) {
    account += "exited with status " + std::to_string(WEXITSTATUS(exit_status_));
  } else if (exit_status_ >= 0 && WIFSIGNALED(exit_status_)) {
    account += "was ended by signal " + std::to_string(WTERMSIG(exit_status_)) + " (" +
               strsignal(WTERMSIG(exit_status_)) + ")";
  } else if (waitid(P_PID, static_cast<id_t>(child_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             ended.si_pid == child_) {
    account += ended.si_code == CLD_EXITED
                   ? "had exited with status " + std::to_string(ended.si_status)
                   : "had been ended by signal " + std::to_string(ended.si_status);
  } else {
    account += "was still running";
  }
  account += "\nits standard error: ";
  account += error_output_.empty() ? "(nothing)\n" : "\n" + error_output_;
  if (account.back() != '\n') account += '\n';
  account += "the screen:\n";
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  bool blank = true;
  for (int row = 1; row <= rows; ++row) {
    const std::string text = Row(row);
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    blank = false;
    // Pads to two places, so row 5 is shown as " 5|" and lines up with row 12.
    account += (row < 10 ? " " : "") + std::to_string(row) + "|" + text + "|\n";
  }
  if (blank) account += "(blank)\n";
  return account;
}

std::pair<int, int> TerminalRun::cursor() const {
  VTermPos position;
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
  return {position.row + 1, position.col + 1};
}

bool TerminalRun::WaitForText(int row, int column, const std::string& text) {
  return WaitFor([&] {
    return Row(row).compare(static_cast<std::size_t>(column - 1), text.size(),
                            text) == 0;
  });
}

int TerminalRun::WaitForExit() {
  if (exit_status_ != -1) return exit_status_;
  int status = 0;
  rusage usage = {};
  const bool ended =
      WaitFor([&] { return wait4(child_, &status, WNOHANG, &usage) == child_; });
  if (!ended) {
    kill(pid_, SIGKILL);
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    exit_status_ = -2;
    return -1;
  }
  peak_memory_kib_ = usage.ru_maxrss;
  // Fetches the last output, which may have come between the previous read and the end.
  Pump(0);
  exit_status_ = status;
  return status;
}

std::string TerminalRun::Row(int row) const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  std::string text;
  for (int column = 1; column <= columns; ++column) {
    text += Cell(row, column).text;
  }
  return text;
}

ScreenCell TerminalRun::Cell(int row, int column) const {
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell result;
  // A cell never written holds 0 and becomes a space, which is how Account can tell a blank row.
  result.text = cell.chars[0] == 0 ? " " : Utf8(cell.chars[0]);
  result.foreground = ColourOf(cell.fg, true);
  result.background = ColourOf(cell.bg, false);
  return result;
}

bool TerminalRun::pen_is_default() const {
  VTermState* state = vterm_obtain_state(vterm_);
  VTermValue value;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  const bool default_foreground = VTERM_COLOR_IS_DEFAULT_FG(&value.color);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  const bool default_background = VTERM_COLOR_IS_DEFAULT_BG(&value.color);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
  return default_foreground && default_background && !value.boolean;
}

void TerminalRun::HangUp() {
  close(master_);
  // Pump, Type and the destructor take -1 as hung up; the old number could soon name another open
  // file.
  master_ = -1;
}

namespace {

// The fields of /proc/PID/stat after the program's name, which ends the
// second and may hold anything, spaces and parentheses included; empty when
// the process is gone.
std::string StatusAfterName(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* stat = std::fopen(path.c_str(), "r");
  if (stat == nullptr) return "";
  char line[1024] = {};
  const bool read = std::fgets(line, sizeof line, stat) != nullptr;
  std::fclose(stat);
  // The last parenthesis is the one that closes the name: "42 (a) b) S 1" gives "S 1".
  const char* name_end = read ? std::strrchr(line, ')') : nullptr;
  return name_end != nullptr && name_end[1] == ' ' ? std::string(name_end + 2) : "";
}

}  // namespace

long TerminalRun::cpu_ticks() const {
  // utime and stime are the 14th and 15th fields; the state is the 3rd.
  long utime = 0;
  long stime = 0;
  // Skips the state and ten numbers, fields 4 to 13. Skipped fields do not count in sscanf's
  // result, so 2 means both times were read; a vanished process gives an empty string and so -1.
  if (std::sscanf(StatusAfterName(pid_).c_str(),
                  "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                  &stime) != 2) {
    return -1;
  }
  return utime + stime;
}

void TerminalRun::Resize(int rows, int columns) {
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // What was sent for the old size is drawn at that size first. The emulator then changes before
  // the ioctl, whose SIGWINCH may set off a redraw at once.
  Pump(0);
  vterm_set_size(vterm_, rows, columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void TerminalRun::ForgetScreen() { vterm_screen_reset(screen_, 1); }

bool TerminalRun::stopped() const { return StatusAfterName(pid_).starts_with('T'); }

termios TerminalRun::modes_now() const {
  termios modes;
  std::memset(&modes, 0, sizeof modes);
  // Asked through the test's own slave descriptor, which stays open after the program ends.
  tcgetattr(slave_, &modes);
  return modes;
}

}  // namespace testing_support
