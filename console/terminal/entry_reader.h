// The one loop that reads an entry from the keyboard, for the full screen
// and for a prompt alike: keys taken one at a time, the signals that cut a
// wait short acted on between them, each key given to the editor, until
// Enter. What is shown of the entry is the caller's (EntryReader::View).
#pragma once

#include <cstddef>
#include <optional>

#include "base/run_types.h"
#include "console/terminal/entry_editor.h"
#include "console/terminal/keyboard.h"
#include "console/terminal/terminal_session.h"

namespace console {

class EntryReader {
 public:
  // What the caller shows while keys are read.
  class View {
   public:
    virtual ~View() = default;
    // Before each wait for a key: what is to be seen is sent now.
    virtual void BeforeWait() {}
    // A key changed the entry as `effect` says, from `before` characters to
    // `now`.
    virtual void Changed(EntryEditor::Effect /*effect*/, const base::Text& /*key*/,
                         std::size_t /*before*/, std::size_t /*now*/) {}
    // What was shown must be shown again: after a stop and continue
    // (`continued`), or a resize, or Ctrl-L.
    virtual void Redraw(bool /*continued*/) {}
  };

  struct Rules {
    // At a terminal, a space typed before anything else is left out: the key
    // that brought the entry up, pressed twice.
    bool leading_space_ignored = false;
    // At a terminal, Ctrl-D at an empty entry ends the input, as at a
    // shell's prompt.
    bool end_of_text_ends_input = false;
    // From a pipe, a last line that the input ends without an Enter counts.
    bool unended_last_line_taken = false;
  };

  EntryReader(TerminalSession& session, Keyboard& keyboard, Rules rules)
      : session_(session), keyboard_(keyboard), rules_(rules) {}

  // The next key, or nothing when a signal cut the wait short (and was acted
  // on) or the screen was asked to be drawn again. Throws KeyboardEnded and
  // TerminalError as Keyboard::NextKey does.
  std::optional<base::Text> NextKey(View& view);

  // Reads keys into `editor` until Enter. From a pipe, a line may end in
  // CR LF. Throws KeyboardEnded when the input ends first.
  void Read(EntryEditor& editor, View& view);

 private:
  TerminalSession& session_;
  Keyboard& keyboard_;
  Rules rules_;
  bool after_return_ = false;  // the last key was CR
};

}  // namespace console
