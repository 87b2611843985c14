#include "console/entry_editor.h"

#include "console/key_decoder.h"
#include "console/wipe.h"

namespace console {

namespace {
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7f;
constexpr char kEraseLine = 0x15;  // Ctrl-U
constexpr std::size_t kLongestCharacter = 4;
}  // namespace

EntryEditor::EntryEditor(std::size_t max_characters)
    : max_characters_(max_characters) {
  // Reserved once, so that growing never leaves a copy of the entry behind in
  // freed memory.
  entry_.reserve(max_characters * kLongestCharacter);
  character_ends_.reserve(max_characters);
}

EntryEditor::~EntryEditor() { Wipe(entry_); }

EntryEditor::Effect EntryEditor::Apply(const Text& key) {
  if (key == "\r" || key == "\n") return Effect::kFinished;
  if (key.size() == 1 && (key[0] == kBackspace || key[0] == kDelete)) {
    if (character_ends_.empty()) return Effect::kIgnored;
    character_ends_.pop_back();
    const std::size_t end = character_ends_.empty() ? 0 : character_ends_.back();
    explicit_bzero(entry_.data() + end, entry_.size() - end);
    entry_.resize(end);
    return Effect::kErasedOne;
  }
  if (key.size() == 1 && key[0] == kEraseLine) {
    if (character_ends_.empty()) return Effect::kIgnored;
    explicit_bzero(entry_.data(), entry_.size());
    entry_.clear();
    character_ends_.clear();
    return Effect::kErasedAll;
  }
  if (!IsPrintableKey(key) || characters() >= max_characters_) {
    return Effect::kIgnored;
  }
  entry_ += key;
  character_ends_.push_back(entry_.size());
  return Effect::kAdded;
}

Text EntryEditor::TakeEntry() {
  Text taken = std::move(entry_);
  entry_.clear();
  character_ends_.clear();
  return taken;
}

}  // namespace console
