// The operations through which the utility reaches the screen, the keyboard,
// its files and the end of the program. The utility holds no terminal or file
// logic of its own: it is given one ConsoleServices, the real terminal in the
// program and a scripted one in tests.
#pragma once

#include "base/run_types.h"

namespace console {

// What the operations throw (base/errors.h): an operation that
// draws may throw TerminalError when the screen cannot be written; PollKey and
// ReadEntry throw KeyboardEnded at the end of the keyboard's input and
// TerminalError when it cannot be read; the file operations throw FileError,
// naming the file and the reason, and the old file is then left as it was;
// EndProgram throws ProgramEnd. Nothing else is thrown but std::bad_alloc.
class ConsoleServices {
 public:
  virtual ~ConsoleServices() = default;

  // Every cell becomes blank on the black background.
  virtual void ClearScreen() = 0;
  // Start-up display settings; none of them writes text.
  virtual void SetCursorVisible(bool visible) = 0;
  virtual void SetTextWidth(int columns) = 0;
  virtual void ResetTextViewport() = 0;
  virtual void SetLineWrap(bool wrap) = 0;

  virtual void SetForeground(base::ColourIndex colour) = 0;
  virtual void MoveCursor(base::ScreenPosition position) = 0;
  // Writes the text from the cursor rightwards and ends the output line.
  virtual void PrintLine(const base::Text& text) = 0;

  // Removes the oldest waiting key and gives its text (" " for the space
  // bar). May wait for a key to arrive; the empty text means no key.
  virtual base::Text PollKey() = 0;
  // Takes a typed line up to Enter, echoed from the cursor in the current
  // colour, and gives it without the Enter.
  virtual base::Text ReadEntry() = 0;

  // Opens the named file on the channel, to be replaced by what is written.
  virtual void OpenForOutput(base::Channel channel, const base::Text& file_name) = 0;
  virtual void WriteRecordLine(base::Channel channel, const base::Text& name, long number) = 0;
  // Afterwards all that was written is in the file and the channel is free.
  virtual void CloseChannel(base::Channel channel) = 0;

  // The run has reached `phase`.
  virtual void EnterPhase(base::RunPhase phase) = 0;

  // Throws ProgramEnd, so that the caller's owners are unwound on the way out.
  [[noreturn]] virtual void EndProgram() = 0;
};

}  // namespace console
