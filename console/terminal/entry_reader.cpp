#include "console/terminal/entry_reader.h"

#include "base/errors.h"
#include "base/secret_text.h"

namespace console {

namespace {
// Ctrl-L, which asks for the screen to be drawn again.
constexpr char kRedrawKey[] = "\x0c";
// Ctrl-D.
constexpr char kEndOfText[] = "\x04";
}  // namespace

std::optional<base::Text> EntryReader::NextKey(View& view) {
  view.BeforeWait();
  if (auto key = keyboard_.NextKey(session_.wait_mask())) {
    if (*key != kRedrawKey) return key;
    view.Redraw(false);
    return std::nullopt;
  }
  const auto wakeup = session_.HandleCaughtSignals();
  if (wakeup != TerminalSession::Wakeup::kNothing) {
    view.Redraw(wakeup == TerminalSession::Wakeup::kContinued);
  }
  return std::nullopt;
}

void EntryReader::Read(EntryEditor& editor, View& view) {
  const bool at_terminal = session_.keyboard_is_terminal();
  for (;;) {
    std::optional<base::Text> next;
    try {
      next = NextKey(view);
    } catch (const base::KeyboardEnded&) {
      if (at_terminal || !rules_.unended_last_line_taken || editor.characters() == 0) throw;
      return;
    }
    if (!next) continue;
    const base::SecretText key(session_.AsEditingKey(std::move(*next)));
    if (at_terminal && rules_.leading_space_ignored && key.text() == " " &&
        editor.characters() == 0) {
      continue;
    }
    if (at_terminal && rules_.end_of_text_ends_input && key.text() == kEndOfText &&
        editor.characters() == 0) {
      throw base::KeyboardEnded();
    }
    const bool line_feed_after_return = key.text() == "\n" && after_return_;
    after_return_ = key.text() == "\r";
    // From a pipe, every byte is meant, but CR LF ends one line, not two.
    if (!at_terminal && line_feed_after_return) continue;
    const std::size_t before = editor.characters();
    const auto effect = editor.Apply(key.text());
    view.Changed(effect, key.text(), before, editor.characters());
    if (effect == EntryEditor::Effect::kFinished) return;
  }
}

}  // namespace console
