// Holds the terminal for one run and hands it back as it was found on every
// way out.
//
// The keyboard is put in raw mode (keys one by one, unechoed). The signals
// that could leave the terminal broken are blocked except while the program
// waits for a key, so that none can cut a screen update or a file rewrite in
// half. When one comes, the terminal is handed back (raw mode left, the
// screen's settings reset) and the signal is sent again, so that the shell
// sees how the program ended; a stop hands the terminal back until the
// program is continued.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <optional>

namespace console {

struct TerminalSize {
  int rows;
  int columns;
};

// The size that a terminal reports, or nothing for a file, a pipe or a
// terminal that reports no size.
std::optional<TerminalSize> ReportedSize(int fd);
// The size of the terminal that shows the screen: the screen's own, or the
// keyboard's when the screen is not a terminal but the keyboard is.
std::optional<TerminalSize> ScreenSize(int keyboard_fd, int screen_fd);

class TerminalSession {
 public:
  // Raw mode is entered only when the keyboard is a terminal, and then
  // whatever the screen is: a terminal that echoed would show the password.
  // One session at a time per process. Throws TerminalError.
  TerminalSession(int keyboard_fd, int screen_fd);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // Whether the keyboard is a terminal in raw mode, read without waiting.
  bool raw_modes() const { return raw_modes_; }
  // The mask to wait for keys under: the blocked signals let through.
  const sigset_t& wait_mask() const { return found_mask_; }
  // After something has been drawn, handing back also resets what drawing set.
  void NoteScreenDrawn() { drawn_ = true; }
  std::optional<TerminalSize> screen_size() const {
    return ScreenSize(keyboard_, screen_);
  }
  enum class Wakeup { kNothing, kResized, kContinued };
  // Acts on the signals that cut a wait short and says what became of the
  // screen: after a resize or a stop and continue it must be drawn again.
  // After a signal that ends the program it does not return.
  Wakeup HandleCaughtSignals();
  // Throws away what was typed and not yet read. Only on a terminal: from a
  // pipe, every byte is meant.
  void DiscardTypedInput();

  // Until the next BlockSignals, a signal that ends the program does so at
  // once: its handler hands the terminal back and the program dies by it.
  // For long work that writes nothing, so that there is nothing to protect.
  void LetSignalsEndTheProgram();
  void BlockSignals();
  // From now on the signals that would end the program are ignored: once a
  // file has been replaced, no signal may make the run look interrupted.
  void IgnoreSignalsThatEnd();

 private:
  // The ending signals first, then those the program only takes note of.
  static constexpr std::array kCaughtSignals = {
      SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH};
  static constexpr std::size_t kEndingSignals = 5;

  static sigset_t EndingSignals();
  // Gives the ending signals this handler, except those found ignored.
  void CatchEndingSignals(void (*handler)(int));
  void HandBack();
  // Enters raw mode; `again` sets it even when it was set before, since a
  // shell may change the modes while the program is stopped.
  void EnterRawMode(bool again = false);
  int SetModes(const termios& modes, int when);

  int keyboard_;
  int screen_;
  bool raw_modes_;
  bool in_raw_mode_ = false;
  bool drawn_ = false;
  bool ending_at_once_ = false;
  bool ignoring_ = false;
  termios found_modes_ = {};
  sigset_t found_mask_;
  std::array<struct sigaction, kCaughtSignals.size()> found_actions_ = {};
};

}  // namespace console
