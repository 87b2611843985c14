// ConsoleServices on a real terminal: the keyboard is one file descriptor,
// the screen another, spoken to in ECMA-48 control sequences. When either is
// not a terminal the same bytes are read and written; the keyboard's modes
// are changed only when it is a terminal. Files are written through
// ReplacementFile, whose names for the moments of a rewrite carry the
// program's tag (ConsoleRules).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "console/console_services.h"
#include "console/terminal/entry_editor.h"
#include "console/terminal/entry_reader.h"
#include "console/terminal/keyboard.h"
#include "console/terminal/terminal_session.h"
#include "files/replacement_file.h"

namespace console {

// What the program asks of the console, which the console does not decide.
struct ConsoleRules {
  // Marks the names of the files' rewrites as the program's.
  std::string file_tag;
  // The least terminal that shows the program's screens whole; a smaller one
  // shows a notice instead.
  base::TerminalSize smallest_screen;
  // The characters of an entry that are kept; past them, only that the line
  // was longer counts.
  std::size_t kept_characters;
  // Whether a space typed at a terminal before anything else is left out of
  // the entry: the key that brought the entry up, pressed twice.
  bool leading_space_ignored;
  // The permission bits of the files the program writes.
  files::FileMode file_mode;
};

class TerminalConsole final : public ConsoleServices, private EntryReader::View {
 public:
  TerminalConsole(int keyboard_fd, int screen_fd, ConsoleRules rules);
  ~TerminalConsole() override;

  void ClearScreen() override;
  void SetCursorVisible(bool visible) override;
  void SetTextWidth(int columns) override;
  void ResetTextViewport() override;
  void SetLineWrap(bool wrap) override;
  void SetForeground(base::ColourIndex colour) override;
  void MoveCursor(base::ScreenPosition position) override;
  void PrintLine(const base::Text& text) override;
  base::Text PollKey() override;
  base::Text ReadEntry() override;
  void OpenForOutput(base::Channel channel, const base::Text& file_name) override;
  void WriteRecordLine(base::Channel channel, const base::Text& name, long number) override;
  void CloseChannel(base::Channel channel) override;
  void EnterPhase(base::RunPhase phase) override;
  [[noreturn]] void EndProgram() override;

  // Whether anything has reached the screen yet.
  bool drawn() const { return drawn_; }
  // Hands the terminal back now, leaving unsent what was not yet drawn, so
  // that a message can be written below the screen before the console goes
  // (TerminalSession::HandBack).
  void HandBack();

 private:
  // Draws on the screen and keeps it, to be drawn again after a stop.
  void Draw(const std::string& bytes);
  // Screen output is gathered and written at once before each wait for a
  // key, so that a screen appears whole.
  void Send(const std::string& bytes);
  void Flush();
  // Draws the whole screen again, or a notice where it no longer fits.
  void Redraw();
  // Sends the entry's echo, unless the screen is too small to show it.
  void Echo(const std::string& bytes);
  // The column after `characters` of the entry's echo.
  int EntryColumnAfter(std::size_t characters) const;
  // What the entry's reader asks of the screen (EntryReader::View).
  void BeforeWait() override;
  void Changed(EntryEditor::Effect effect, const base::Text& key, std::size_t before,
               std::size_t now) override;
  void Redraw(bool continued) override;
  // On a terminal, forgets the keys typed before the prompt was shown.
  void DiscardTypeAhead();
  // Acts on the file open on the channel; throws FileError when none is.
  void WithChannel(base::Channel channel, const std::function<void(files::ReplacementFile&)>& act);

  ConsoleRules rules_;
  TerminalSession session_;
  Keyboard keyboard_;
  EntryReader reader_;
  bool drawn_ = false;
  base::ColourIndex foreground_ = 7;
  int cursor_column_ = 1;  // where the next output or echo starts
  int text_width_ = 80;
  std::string screen_since_clear_;
  std::string unsent_;
  // The entry being typed, for drawing again after a stop.
  std::optional<EntryEditor> editor_;
  bool entry_hidden_ = false;
  int entry_start_ = 1;         // the column where the entry's echo starts
  std::size_t entry_room_ = 0;  // columns the entry's echo may take
  bool line_wrap_ = true;
  bool too_small_ = false;
  std::map<base::Channel, std::unique_ptr<files::ReplacementFile>> channels_;
};

}  // namespace console
