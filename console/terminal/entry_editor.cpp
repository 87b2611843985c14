#include "console/terminal/entry_editor.h"

#include <string.h>

#include "base/printable.h"

namespace console {

namespace {
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7f;
constexpr char kEraseLine = 0x15;  // Ctrl-U
constexpr char kEraseWord = 0x17;  // Ctrl-W
constexpr std::size_t kLongestCharacter = 4;
}  // namespace

EntryEditor::EntryEditor(std::size_t kept_characters)
    : kept_characters_(kept_characters) {
  // Reserved once, so that growing never leaves a copy of the entry behind in
  // freed memory: room for the longest characters, and for the mark that a
  // caller may add to a line longer than what is kept.
  entry_.mutable_text().reserve(kept_characters * kLongestCharacter + 1);
  character_ends_.reserve(kept_characters);
}

EntryEditor::Effect EntryEditor::EraseOne() {
  if (characters_ == 0) return Effect::kIgnored;
  if (!too_long()) {
    base::Text& entry = entry_.mutable_text();
    character_ends_.pop_back();
    const std::size_t end = character_ends_.empty() ? 0 : character_ends_.back();
    explicit_bzero(entry.data() + end, entry.size() - end);
    entry.resize(end);
  }
  --characters_;
  return Effect::kErasedOne;
}

EntryEditor::Effect EntryEditor::EraseAll() {
  if (characters_ == 0) return Effect::kIgnored;
  base::Text& entry = entry_.mutable_text();
  explicit_bzero(entry.data(), entry.size());
  entry.clear();
  character_ends_.clear();
  characters_ = 0;
  return Effect::kErasedAll;
}

EntryEditor::Effect EntryEditor::Apply(const base::Text& key) {
  if (key == "\r" || key == "\n") return Effect::kFinished;
  if (key.size() == 1 && (key[0] == kBackspace || key[0] == kDelete)) return EraseOne();
  if (key.size() == 1 && key[0] == kEraseLine) return EraseAll();
  if (key.size() == 1 && key[0] == kEraseWord) {
    // Past what is kept, the word's letters are not known: all of it goes.
    if (too_long()) return EraseAll();
    const base::Text& entry = entry_.text();
    // Compared where it lies, so that no copy of a typed character is made.
    const auto is_space = [&](std::size_t i) {
      const std::size_t start = i > 0 ? character_ends_[i - 1] : 0;
      return entry.compare(start, character_ends_[i] - start, " ") == 0;
    };
    std::size_t word_start = character_ends_.size();
    while (word_start > 0 && is_space(word_start - 1)) --word_start;
    while (word_start > 0 && !is_space(word_start - 1)) --word_start;
    const std::size_t erased = characters_ - word_start;
    if (erased == 0) return Effect::kIgnored;
    if (word_start == 0) return EraseAll();
    for (std::size_t i = 0; i < erased; ++i) EraseOne();
    return Effect::kErasedSome;
  }
  base::Text& entry = entry_.mutable_text();
  if (!base::IsPrintableKey(key)) return Effect::kIgnored;
  if (characters_ < kept_characters_) {
    entry += key;
    character_ends_.push_back(entry.size());
  }
  ++characters_;
  return Effect::kAdded;
}

base::Text EntryEditor::TakeEntry() {
  base::Text taken = std::move(entry_.mutable_text());
  entry_ = base::SecretText();
  character_ends_.clear();
  characters_ = 0;
  return taken;
}

}  // namespace console
