// Holds the terminal for one run and hands it back as it was found on every
// way out.
//
// The signals that could leave the terminal broken are held back except while
// the program waits for a key, so that none can cut a screen update or a file
// rewrite in half. When one comes, the terminal is handed back and the signal
// is sent again, so that the shell sees how the program ended; a stop hands
// the terminal back until the program is continued.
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

class TerminalSession {
 public:
  // Raw modes are taken only when the keyboard is a terminal, and then
  // whatever the screen is: a terminal that echoed would show the password.
  // One session at a time per process.
  TerminalSession(int keyboard_fd, int screen_fd);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // Whether the keyboard is a terminal in raw modes, read without waiting.
  bool raw_modes() const { return raw_modes_; }
  // The mask to wait for keys under: the held-back signals let through.
  const sigset_t& wait_mask() const { return found_mask_; }
  // After something has been drawn, handing back also resets what drawing set.
  void NoteScreenDrawn() { drawn_ = true; }
  // Acts on the signal that cut a wait short. Returns true when the program
  // was stopped and has been continued, so that the screen must be drawn
  // again; after any other caught signal it does not return.
  bool HandleCaughtSignal();

 private:
  static constexpr std::array kHeldSignals = {SIGINT,  SIGTERM, SIGHUP,
                                              SIGQUIT, SIGPIPE, SIGTSTP};

  void HandBack();
  void Take();
  int SetModes(const termios& modes);

  int keyboard_;
  int screen_;
  bool raw_modes_;
  bool taken_ = false;
  bool drawn_ = false;
  termios found_modes_ = {};
  sigset_t found_mask_;
  std::array<struct sigaction, kHeldSignals.size()> found_actions_ = {};
};

}  // namespace console
