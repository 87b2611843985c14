// ConsoleServices on a real terminal: the keyboard is one file descriptor,
// the screen another, spoken to in ECMA-48 control sequences. When either is
// not a terminal the same bytes are read and written; the keyboard's modes
// are changed only when it is a terminal. Files are written through
// ReplacementFile.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "console/console_services.h"
#include "console/entry_editor.h"
#include "console/keyboard.h"
#include "console/replacement_file.h"
#include "console/terminal_session.h"

namespace console {

class TerminalConsole final : public ConsoleServices {
 public:
  TerminalConsole(int keyboard_fd, int screen_fd);
  ~TerminalConsole() override;

  void ClearScreen() override;
  void SetCursorVisible(bool visible) override;
  void SetTextWidth(int columns) override;
  void ResetTextViewport() override;
  void SetLineWrap(bool wrap) override;
  void SetForeground(ColourIndex colour) override;
  void MoveCursor(ScreenPosition position) override;
  void PrintLine(const Text& text) override;
  Text PollKey() override;
  Text ReadEntry() override;
  void OpenForOutput(Channel channel, const Text& file_name) override;
  void WriteRecordLine(Channel channel, const Text& name, long number) override;
  void CloseChannel(Channel channel) override;
  // Throws ProgramEnd: status 0 once a file has been replaced, 1 otherwise.
  [[noreturn]] void EndProgram() override;

 private:
  struct OpenFile {
    Text name;
    std::unique_ptr<ReplacementFile> file;
  };

  // Draws on the screen and keeps it, to be drawn again after a stop.
  void Draw(const std::string& bytes);
  // Screen output is gathered and written at once before each wait for a
  // key, so that a screen appears whole.
  void Send(const std::string& bytes);
  void Flush();
  void Redraw();
  OpenFile& Opened(Channel channel);
  [[noreturn]] void FailChannel(Channel channel, const std::exception& error);

  TerminalSession session_;
  Keyboard keyboard_;
  int screen_fd_;
  ColourIndex foreground_ = 7;
  ScreenPosition cursor_ = {1, 1};
  int text_width_ = 80;
  std::string screen_since_clear_;
  std::string unsent_;
  // The entry being typed, for drawing again after a stop.
  const EntryEditor* entry_ = nullptr;
  bool entry_hidden_ = false;
  std::map<Channel, OpenFile> channels_;
  bool file_replaced_ = false;
};

}  // namespace console
