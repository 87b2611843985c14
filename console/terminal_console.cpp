#include "console/terminal_console.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/errors.h"
#include "base/secret_text.h"
#include "console/record_line.h"
#include "console/terminal/screen_codes.h"

namespace console {

namespace {
constexpr base::ColourIndex kBackground = 0;
constexpr base::ColourIndex kNoticeColour = 15;

// The words of `text` in lines of at most `width` columns; a word longer
// than a line is cut.
std::vector<std::string> BrokenBetweenWords(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start).substr(0, width);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
}

TerminalConsole::TerminalConsole(int keyboard_fd, int screen_fd, ConsoleRules rules)
    : rules_(std::move(rules)),
      session_(keyboard_fd, screen_fd),
      keyboard_(keyboard_fd, session_.keyboard_is_terminal()),
      reader_(session_, keyboard_,
              {.leading_space_ignored = rules_.leading_space_ignored,
               .end_of_text_ends_input = false,
               .unended_last_line_taken = false}) {}

TerminalConsole::~TerminalConsole() {
  try {
    Flush();
  } catch (...) {
    // The terminal is gone, or the memory to say why: there is no one left
    // to show anything to.
  }
}

void TerminalConsole::Send(const std::string& bytes) { unsent_ += bytes; }

void TerminalConsole::Flush() {
  const bool written = session_.WriteScreen(unsent_);
  drawn_ = drawn_ || (written && !unsent_.empty());
  unsent_.clear();
  if (!written) throw base::PosixError<base::TerminalError>("cannot write to the screen", errno);
}

void TerminalConsole::Draw(const std::string& bytes) {
  screen_since_clear_ += bytes;
  if (!too_small_) Send(bytes);
}

void TerminalConsole::Redraw() {
  const auto size = session_.screen_size();
  const base::TerminalSize& least = rules_.smallest_screen;
  too_small_ = size && base::TooSmall(*size, least);
  if (too_small_) {
    // Nothing of the screen fits; a notice says why, broken between words
    // to the width, as many of its lines as there are rows.
    const std::string notice = "Terminal too small: " + std::to_string(size->columns) +
                               "x" + std::to_string(size->rows) + ", needs " +
                               std::to_string(least.columns) + "x" +
                               std::to_string(least.rows);
    std::string screen = ResetScrollRegionCode() + LineWrapCode(false) +
                         PenCode(kNoticeColour) + ClearScreenCode();
    int row = 1;
    for (const std::string& line :
         BrokenBetweenWords(notice, static_cast<std::size_t>(size->columns))) {
      if (row > size->rows) break;
      screen += MoveCursorCode({row++, 1}) + line;
    }
    Send(screen);
    return;
  }
  std::string screen = ResetScrollRegionCode() + LineWrapCode(line_wrap_) +
                       screen_since_clear_;
  if (editor_) {
    screen += entry_hidden_
                  ? std::string(std::min(editor_->characters(), entry_room_), ' ')
                  : editor_->entry();
  }
  Send(screen);
}

void TerminalConsole::Echo(const std::string& bytes) {
  if (!too_small_) Send(bytes);
}

void TerminalConsole::DiscardTypeAhead() {
  if (!session_.keyboard_is_terminal()) return;
  // Thrown away before the prompt is shown, so that a key typed once it is
  // there always counts.
  keyboard_.DiscardWaiting();
  session_.DiscardTypedInput();
}

void TerminalConsole::ClearScreen() {
  screen_since_clear_.clear();
  // The pen's black background is what the cleared cells take.
  Draw(PenCode(foreground_) + ClearScreenCode());
  cursor_column_ = 1;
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
  cursor_column_ = 1;
}

void TerminalConsole::SetLineWrap(bool wrap) {
  line_wrap_ = wrap;
  Draw(LineWrapCode(wrap));
}

void TerminalConsole::SetForeground(base::ColourIndex colour) {
  foreground_ = colour;
  Draw(PenCode(colour));
}

void TerminalConsole::MoveCursor(base::ScreenPosition position) {
  cursor_column_ = position.column;
  Draw(MoveCursorCode(position));
}

void TerminalConsole::PrintLine(const base::Text& text) {
  Draw(text + "\r\n");
  cursor_column_ = 1;
}

base::Text TerminalConsole::PollKey() { return reader_.NextKey(*this).value_or(base::Text()); }

base::Text TerminalConsole::ReadEntry() {
  entry_start_ = cursor_column_;
  entry_room_ = static_cast<std::size_t>(std::max(0, text_width_ - entry_start_ + 1));
  // An echo in the background colour would show nothing, so blanks are sent
  // in its place and the typed characters never reach the terminal at all.
  entry_hidden_ = foreground_ == kBackground;
  Draw(CursorVisibleCode(true));
  DiscardTypeAhead();

  // Kept in the console while it is typed, so that a redraw can show it.
  EntryEditor& editor = editor_.emplace(rules_.kept_characters);
  reader_.Read(editor, *this);
  cursor_column_ = EntryColumnAfter(editor.characters());
  const bool too_long = editor.too_long();
  base::Text entry = editor.TakeEntry();
  editor_.reset();
  // A NUL byte, which no key types, keeps a line longer than what was kept
  // from equalling the kept part alone.
  if (too_long) entry += '\0';
  return entry;
}

int TerminalConsole::EntryColumnAfter(std::size_t characters) const {
  return entry_start_ + static_cast<int>(std::min(characters, entry_room_));
}

void TerminalConsole::BeforeWait() { Flush(); }

void TerminalConsole::Redraw(bool /*continued*/) { Redraw(); }

void TerminalConsole::Changed(EntryEditor::Effect effect, const base::Text& key, std::size_t before,
                              std::size_t now) {
  // The echo stops at the end of the row; what lies past it still counts.
  switch (effect) {
    case EntryEditor::Effect::kAdded:
      if (now <= entry_room_) Echo(entry_hidden_ ? std::string(" ") : key);
      break;
    case EntryEditor::Effect::kErasedOne:
    case EntryEditor::Effect::kErasedSome:
    case EntryEditor::Effect::kErasedAll: {
      const std::size_t shown_before = std::min(before, entry_room_);
      const std::size_t shown_now = std::min(now, entry_room_);
      if (shown_before > shown_now) {
        Echo(MoveToColumnCode(EntryColumnAfter(now)) +
             std::string(shown_before - shown_now, ' ') +
             MoveToColumnCode(EntryColumnAfter(now)));
      }
      break;
    }
    case EntryEditor::Effect::kIgnored:
    case EntryEditor::Effect::kFinished:
      break;
  }
}

void TerminalConsole::OpenForOutput(base::Channel channel, const base::Text& file_name) {
  if (channels_.contains(channel)) {
    throw base::FileError("channel " + std::to_string(channel) + " is already open");
  }
  channels_.emplace(channel, std::make_unique<files::ReplacementFile>(file_name, rules_.file_tag,
                                                                      rules_.file_mode));
}

void TerminalConsole::WriteRecordLine(base::Channel channel, const base::Text& name, long number) {
  WithChannel(channel,
              [&](files::ReplacementFile& file) { file.Write(FormatRecordLine(name, number)); });
}

void TerminalConsole::CloseChannel(base::Channel channel) {
  WithChannel(channel, [](files::ReplacementFile& file) { file.Commit(); });
  channels_.erase(channel);
}

void TerminalConsole::EnterPhase(base::RunPhase phase) { session_.Enter(phase); }

void TerminalConsole::WithChannel(base::Channel channel,
                                  const std::function<void(files::ReplacementFile&)>& act) {
  const auto found = channels_.find(channel);
  if (found == channels_.end()) {
    throw base::FileError("channel " + std::to_string(channel) + " is not open");
  }
  // A file that failed once is given up, and the old one left as it was.
  try {
    act(*found->second);
  } catch (const base::FileError&) {
    channels_.erase(found);
    throw;
  }
}

void TerminalConsole::HandBack() {
  unsent_.clear();
  session_.HandBack();
}

void TerminalConsole::EndProgram() {
  Flush();
  throw base::ProgramEnd{};
}

}  // namespace console
