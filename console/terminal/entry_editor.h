// The line being typed at a prompt: printable characters are added, Backspace
// or DEL takes back one, Ctrl-W the word before the cursor (with the spaces
// after it), Ctrl-U all of them, CR or LF ends the line. Every other key is
// ignored.
#pragma once

#include <cstddef>
#include <vector>

#include "base/run_types.h"
#include "base/secret_text.h"

namespace console {

class EntryEditor {
 public:
  // kErasedSome: Ctrl-W took back a word, and characters() says what is left.
  enum class Effect { kIgnored, kAdded, kErasedOne, kErasedSome, kErasedAll, kFinished };

  // Keeps the first `kept_characters` of the line. Characters past them are
  // counted but not kept, so that memory stays bounded however long the line.
  explicit EntryEditor(std::size_t kept_characters);
  EntryEditor(const EntryEditor&) = delete;
  EntryEditor& operator=(const EntryEditor&) = delete;

  Effect Apply(const base::Text& key);
  // Every character typed and not taken back, kept or not.
  std::size_t characters() const { return characters_; }
  // Whether the line holds more characters than are kept.
  bool too_long() const { return characters_ > character_ends_.size(); }
  // The kept characters.
  const base::Text& entry() const { return entry_.text(); }
  // Hands over the kept characters; the editor keeps no copy. Its buffer has
  // room for one byte more, so that a mark added to it moves nothing.
  base::Text TakeEntry();

 private:
  std::size_t kept_characters_;
  Effect EraseOne();
  Effect EraseAll();

  std::size_t characters_ = 0;
  base::SecretText entry_;
  // Where each kept character ends in entry_, so that one can be taken back
  // whole.
  std::vector<std::size_t> character_ends_;
};

}  // namespace console
