// The line being typed at a prompt: printable characters are added up to a
// limit, Backspace or DEL takes back one, Ctrl-U all of them, CR or LF ends
// the line. Every other key is ignored.
#pragma once

#include <cstddef>
#include <vector>

#include "console/console_services.h"

namespace console {

class EntryEditor {
 public:
  enum class Effect { kIgnored, kAdded, kErasedOne, kErasedAll, kFinished };

  explicit EntryEditor(std::size_t max_characters);
  EntryEditor(const EntryEditor&) = delete;
  EntryEditor& operator=(const EntryEditor&) = delete;
  ~EntryEditor();

  Effect Apply(const Text& key);
  std::size_t characters() const { return character_ends_.size(); }
  const Text& entry() const { return entry_; }
  // Hands over the line; the editor keeps no copy.
  Text TakeEntry();

 private:
  std::size_t max_characters_;
  Text entry_;
  // Where each character ends in entry_, so that one can be taken back whole.
  std::vector<std::size_t> character_ends_;
};

}  // namespace console
