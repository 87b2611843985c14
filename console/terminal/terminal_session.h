// Holds the terminal for one run and hands it back as it was found on every
// way out.
//
// The keyboard is put in raw mode (keys one by one, unechoed). What a signal
// does depends on two tables in terminal_session.cpp: what the signal is to
// the program (kSignals), and, for the signals whose default is to end a
// program, what they do in the phase the run has reached (EndingIn), which
// the program enters itself (RunPhase, base/run_types.h):
//
//   phase       an ending signal
//   kDialogue   is let in only while a key is awaited; the terminal is then
//               handed back and the program dies by the signal
//   kChecking   ends the program at once, from its handler
//   kRewriting  waits until the rewrite is over: nothing may cut it in half
//   kRewritten  is ignored: the file is replaced, and the run must not look
//               as though it was cut short
//
// The program's own faults (SIGSEGV and the like) hand the terminal back
// from their handler in every phase, then take their default action. The
// same signals sent by another process are no fault of the program's: they
// end it at once before the rewrite, are held through it (and take their
// course when the session ends) and are ignored after it. A stop hands the
// terminal back until the program is continued.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "base/run_types.h"

namespace console {

// The signals the session takes over whose default is to end a program, the
// real-time ones included, and those that report a fault of the program's
// own: the session's table, as the tests read it.
std::vector<int> EndingSignals();
std::vector<int> FaultSignals();

// The size of the terminal that shows the screen: the screen's own, or the
// keyboard's when the screen is not a terminal but the keyboard is.
std::optional<base::TerminalSize> ScreenSize(int keyboard_fd, int screen_fd);

class TerminalSession {
 public:
  using Phase = base::RunPhase;

  // Raw mode is entered only when the keyboard is a terminal, and then
  // whatever the screen is: a terminal that echoed would show the password.
  // The session starts in kDialogue. One session at a time per process.
  // Throws TerminalError.
  TerminalSession(int keyboard_fd, int screen_fd);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // Moves the run to `phase`, from whichever it is in: a second rewrite
  // holds the signals as the first did. Throws TerminalError where a signal's
  // action cannot be set.
  void Enter(Phase phase);

  // Whether the keyboard is a terminal, and so put in raw mode and read
  // without waiting.
  bool keyboard_is_terminal() const { return keyboard_is_terminal_; }
  // The mask to wait for keys under: the ending signals let through.
  const sigset_t& wait_mask() const { return saved_mask_; }
  // Writes the bytes to the screen whole: no signal hands the terminal back
  // in the middle of them. Gives false, with errno set, when that fails.
  bool WriteScreen(std::string_view bytes);
  std::optional<base::TerminalSize> screen_size() const { return ScreenSize(keyboard_, screen_); }
  enum class Wakeup { kNothing, kResized, kContinued };
  // Acts on the signals that cut a wait short and says what became of the
  // screen: after a resize or a stop and continue it must be drawn again.
  // After a signal that ends the program it does not return.
  Wakeup HandleCaughtSignals();
  // Throws away what was typed and not yet read. Only on a terminal: from a
  // pipe, every byte is meant.
  void DiscardTypedInput();
  // `key` as the entry's editor knows it: the terminal's own erase, kill,
  // word-erase and end-of-file characters, as stty showed them when the
  // session began, stand for DEL, Ctrl-U, Ctrl-W and Ctrl-D, as a
  // canonical line would take them (word-erase only with IEXTEN on); a
  // disabled one (_POSIX_VDISABLE) is no key. Every other key is itself.
  base::Text AsEditingKey(base::Text key) const;
  // Hands the terminal back as it was found, now, for a message to be
  // written below the screen; the signals stay as the phase has them until
  // the session ends, so that a held one cannot cut the message off.
  void HandBack();

 private:
  // Records what a signal handler needs to hand the terminal back as it
  // stands now, for the handlers that cannot ask.
  void PrepareHandBack();
  // Enters raw mode; `again` sets it even when it was set before, since a
  // shell may change the modes while the program is stopped.
  void EnterRawMode(bool again = false);
  int SetModes(const termios& modes, int when);
  // Gives a signal the action the session found it with.
  void GiveBack(int signal_number) noexcept;

  int keyboard_;
  int screen_;
  bool keyboard_is_terminal_;
  bool in_raw_mode_ = false;  // now, as opposed to after a stop
  bool drawn_ = false;
  Phase phase_ = Phase::kDialogue;
  // The terminal's modes, the signal mask and the signal actions as the
  // session found them, to be given back.
  termios saved_modes_ = {};
  sigset_t saved_mask_;
  // The signals that end the program and were not found ignored.
  sigset_t ending_;
  std::array<struct sigaction, NSIG> saved_actions_ = {};
};

}  // namespace console
