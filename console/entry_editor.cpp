/*
 * Applies one key at a time to the line being typed and reports the effect of each. The text, the
 * end offset of each stored character and the count of typed characters change together.
 * Characters past the limit are counted but not stored, so the count can exceed what the text
 * holds.
 */
#include "console/entry_editor.h"

#include <string.h>

#include "console/key_decoder.h"

namespace console {

namespace {
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7f;
constexpr char kEraseLine = 0x15;  // Ctrl-U
constexpr std::size_t kLongestCharacter = 4;
}  // namespace

EntryEditor::EntryEditor(std::size_t kept_characters)
    : kept_characters_(kept_characters) {
  // Reserved once, so that growing never leaves a copy of the entry behind in
  // freed memory.
  entry_.mutable_text().reserve(kept_characters * kLongestCharacter);
  character_ends_.reserve(kept_characters);
}

EntryEditor::Effect EntryEditor::Apply(const Text& key) {
  Text& entry = entry_.mutable_text();
  if (key == "\r" || key == "\n") return Effect::kFinished;
  if (key.size() == 1 && (key[0] == kBackspace || key[0] == kDelete)) {
    if (characters_ == 0) return Effect::kIgnored;
    if (!too_long()) {
      character_ends_.pop_back();
      // The end of the previous character is the new length: "aé" has ends 1 and 3, so erasing
      // cuts back to 1.
      const std::size_t end = character_ends_.empty() ? 0 : character_ends_.back();
      // Wiped before the resize, which would leave the old bytes in the buffer.
      explicit_bzero(entry.data() + end, entry.size() - end);
      entry.resize(end);
    }
    --characters_;
    return Effect::kErasedOne;
  }
  if (key.size() == 1 && key[0] == kEraseLine) {
    if (characters_ == 0) return Effect::kIgnored;
    explicit_bzero(entry.data(), entry.size());
    entry.clear();
    character_ends_.clear();
    characters_ = 0;
    return Effect::kErasedAll;
  }
  if (!IsPrintableKey(key)) return Effect::kIgnored;
  // With 3 kept and 5 typed, three are stored and characters_ is 5.
  if (characters_ < kept_characters_) {
    entry += key;
    character_ends_.push_back(entry.size());
  }
  ++characters_;
  return Effect::kAdded;
}

Text EntryEditor::TakeEntry() {
  Text taken = std::move(entry_.mutable_text());
  entry_ = SecretText();
  character_ends_.clear();
  characters_ = 0;
  return taken;
}

}  // namespace console
