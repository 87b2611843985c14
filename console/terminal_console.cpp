#include "console/terminal_console.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "console/console_errors.h"
#include "console/record_line.h"
#include "console/screen_codes.h"
#include "console/wipe.h"
#include "console/write_all.h"

namespace console {

namespace {
constexpr ColourIndex kBackground = 0;
}

TerminalConsole::TerminalConsole(int keyboard_fd, int screen_fd)
    : session_(keyboard_fd, screen_fd),
      keyboard_(keyboard_fd, session_.raw_modes()),
      screen_fd_(screen_fd) {}

TerminalConsole::~TerminalConsole() {
  try {
    Flush();
  } catch (const TerminalError&) {
    // The terminal is gone; there is no one left to show anything to.
  }
}

void TerminalConsole::Send(const std::string& bytes) {
  session_.NoteScreenDrawn();
  unsent_ += bytes;
}

void TerminalConsole::Flush() {
  const bool written = WriteAll(screen_fd_, unsent_);
  unsent_.clear();
  if (!written) {
    throw TerminalError(std::string("cannot write to the screen: ") +
                        strerror(errno));
  }
}

void TerminalConsole::Draw(const std::string& bytes) {
  screen_since_clear_ += bytes;
  Send(bytes);
}

void TerminalConsole::Redraw() {
  std::string screen = screen_since_clear_;
  if (entry_ != nullptr) {
    screen += entry_hidden_ ? std::string(entry_->characters(), ' ')
                            : entry_->entry();
  }
  Send(screen);
}

void TerminalConsole::ClearScreen() {
  screen_since_clear_.clear();
  // The pen's black background is what the cleared cells take.
  Draw(PenCode(foreground_) + ClearScreenCode());
  cursor_ = {1, 1};
}

void TerminalConsole::SetCursorVisible(bool visible) {
  Draw(CursorVisibleCode(visible));
}

void TerminalConsole::SetTextWidth(int columns) {
  // A terminal cannot be resized reliably; the program checked at start that
  // it has at least this many columns, and draws within them.
  text_width_ = columns;
}

void TerminalConsole::ResetTextViewport() {
  Draw(ResetScrollRegionCode());
  cursor_ = {1, 1};
}

void TerminalConsole::SetLineWrap(bool wrap) { Draw(LineWrapCode(wrap)); }

void TerminalConsole::SetForeground(ColourIndex colour) {
  foreground_ = colour;
  Draw(PenCode(colour));
}

void TerminalConsole::MoveCursor(ScreenPosition position) {
  cursor_ = position;
  Draw(MoveCursorCode(position));
}

void TerminalConsole::PrintLine(const Text& text) {
  Draw(text + "\r\n");
  cursor_ = {cursor_.row + 1, 1};
}

Text TerminalConsole::PollKey() {
  Flush();
  if (auto key = keyboard_.NextKey(session_.wait_mask())) return *key;
  if (session_.HandleCaughtSignal()) Redraw();
  return Text();
}

Text TerminalConsole::ReadEntry() {
  const int start = cursor_.column;
  const int room = std::max(0, text_width_ - start + 1);
  // An echo in the background colour would show nothing, so blanks are sent
  // in its place and the typed characters never reach the terminal at all.
  const bool hidden = foreground_ == kBackground;
  Draw(CursorVisibleCode(true));

  EntryEditor editor(static_cast<std::size_t>(room));
  entry_ = &editor;
  entry_hidden_ = hidden;
  struct Forget {
    const EntryEditor*& entry;
    ~Forget() { entry = nullptr; }
  } forget{entry_};

  for (;;) {
    Text key = PollKey();
    const std::size_t before = editor.characters();
    const auto effect = editor.Apply(key);
    const int column = start + static_cast<int>(editor.characters());
    switch (effect) {
      case EntryEditor::Effect::kAdded:
        Send(hidden ? std::string(" ") : key);
        break;
      case EntryEditor::Effect::kErasedOne:
        Send(MoveToColumnCode(column) + " " + MoveToColumnCode(column));
        break;
      case EntryEditor::Effect::kErasedAll:
        Send(MoveToColumnCode(start) + std::string(before, ' ') +
             MoveToColumnCode(start));
        break;
      case EntryEditor::Effect::kIgnored:
        break;
      case EntryEditor::Effect::kFinished:
        Wipe(key);
        cursor_.column = column;
        return editor.TakeEntry();
    }
    Wipe(key);
  }
}

TerminalConsole::OpenFile& TerminalConsole::Opened(Channel channel) {
  const auto found = channels_.find(channel);
  if (found == channels_.end()) {
    throw FileError("channel " + std::to_string(channel) + " is not open");
  }
  return found->second;
}

void TerminalConsole::FailChannel(Channel channel, const std::exception& error) {
  const Text name = Opened(channel).name;
  channels_.erase(channel);
  throw FileError("cannot rewrite " + name + ": " + error.what());
}

void TerminalConsole::OpenForOutput(Channel channel, const Text& file_name) {
  if (channels_.contains(channel)) {
    throw FileError("channel " + std::to_string(channel) + " is already open");
  }
  try {
    channels_[channel] = {file_name, std::make_unique<ReplacementFile>(file_name)};
  } catch (const std::exception& error) {
    channels_.erase(channel);
    throw FileError("cannot rewrite " + file_name + ": " + error.what());
  }
}

void TerminalConsole::WriteRecordLine(Channel channel, const Text& name,
                                      long number) {
  OpenFile& open = Opened(channel);
  try {
    open.file->Write(FormatRecordLine(name, number));
  } catch (const std::exception& error) {
    FailChannel(channel, error);
  }
}

void TerminalConsole::CloseChannel(Channel channel) {
  OpenFile& open = Opened(channel);
  try {
    open.file->Commit();
  } catch (const std::exception& error) {
    FailChannel(channel, error);
  }
  channels_.erase(channel);
  file_replaced_ = true;
}

void TerminalConsole::EndProgram() {
  Flush();
  throw ProgramEnd{file_replaced_ ? 0 : 1};
}

}  // namespace console
