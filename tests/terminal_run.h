// Runs a program on a pseudo-terminal and reads its screen through libvterm,
// a real terminal emulator, as a person at that terminal would see it.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testing_support {

struct ScreenCell {
  std::string text;  // " " for a blank cell
  int foreground;    // palette index, or -1 for the terminal's default
  int background;
};

class TerminalRun {
 public:
  // Starts `program` with `arguments` in `directory` on a terminal of the
  // given size; standard error goes to a pipe of its own.
  TerminalRun(const std::string& program, const std::string& directory,
              std::vector<std::string> arguments = {}, int rows = 25,
              int columns = 80);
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
  // Every byte the program sent to the terminal.
  const std::string& output() const { return output_; }
  const std::string& error_output() const { return error_output_; }
  termios modes_before() const { return modes_before_; }
  termios modes_now() const;
  pid_t pid() const { return pid_; }

 private:
  void Pump(int timeout_ms);
  void DrainErrors();

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int errors_ = -1;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  std::string output_;
  std::string error_output_;
  termios modes_before_ = {};
  int exit_status_ = -1;
};

}  // namespace testing_support
