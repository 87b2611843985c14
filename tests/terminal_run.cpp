#include "tests/terminal_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern "C" {
#include <vterm.h>
}

namespace testing_support {

namespace {

// Generous: only a hang should ever reach it.
constexpr auto kTimeLimit = std::chrono::seconds(20);

std::string Utf8(uint32_t c) {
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

int ColourOf(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour)
                 : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;  // a colour given as RGB, which this program never sends
}

}  // namespace

TerminalRun::TerminalRun(const std::string& program, const std::string& directory,
                         std::vector<std::string> arguments, int rows,
                         int columns) {
  winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) < 0) {
    throw std::runtime_error("openpty failed");
  }
  tcgetattr(slave_, &modes_before_);
  int error_pipe[2];
  if (pipe2(error_pipe, O_CLOEXEC) < 0) throw std::runtime_error("pipe failed");

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(error_pipe[1], 2);
    close(master_);
    close(slave_);
    // The test runner's own signal settings must not leak into the program:
    // at a terminal, the program starts with every signal at its default.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      signal(signal_number, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(directory.c_str()) < 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(error_pipe[1]);
  errors_ = error_pipe[0];
  fcntl(errors_, F_SETFL, O_NONBLOCK);
  fcntl(master_, F_SETFL, O_NONBLOCK);

  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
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

TerminalRun::~TerminalRun() {
  if (exit_status_ == -1 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (vterm_ != nullptr) vterm_free(vterm_);
  close(master_);
  close(slave_);
  close(errors_);
}

void TerminalRun::Type(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;  // the program is gone
    } else {
      Pump(10);  // the terminal's input queue is full; let the program read
    }
  }
}

void TerminalRun::Pump(int timeout_ms) {
  pollfd ready = {master_, POLLIN, 0};
  poll(&ready, 1, timeout_ms);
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
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(20);
  }
  return true;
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
  const bool ended = WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    exit_status_ = -2;
    return -1;
  }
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
  result.text = cell.chars[0] == 0 ? " " : Utf8(cell.chars[0]);
  result.foreground = ColourOf(cell.fg, true);
  result.background = ColourOf(cell.bg, false);
  return result;
}

termios TerminalRun::modes_now() const {
  termios modes = {};
  tcgetattr(slave_, &modes);
  return modes;
}

}  // namespace testing_support
