// Whatever is typed, the editor counts every character, keeps no more than
// it was asked to, and keeps printable characters only.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/printable.h"
#include "console/terminal/entry_editor.h"
#include "console/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t kept = data[0] % 80;
  console::KeyDecoder decoder;
  decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  console::EntryEditor editor(kept);
  std::size_t typed = 0;  // counted here, independently of the editor
  while (auto key = decoder.Next(true)) {
    const auto effect = editor.Apply(*key);
    if (effect == console::EntryEditor::Effect::kFinished) break;
    if (effect == console::EntryEditor::Effect::kAdded) ++typed;
    if (effect == console::EntryEditor::Effect::kErasedOne) --typed;
    if (effect == console::EntryEditor::Effect::kErasedSome) {
      // Some, but not all: a word, with the spaces after it.
      if (editor.characters() == 0 || editor.characters() >= typed) abort();
      typed = editor.characters();
    }
    if (effect == console::EntryEditor::Effect::kErasedAll) typed = 0;
    if (editor.characters() != typed) abort();
    if (editor.too_long() != (typed > kept)) abort();
  }
  const std::string entry = editor.TakeEntry();
  console::KeyDecoder check;
  check.Feed(entry);
  std::size_t characters = 0;
  while (auto key = check.Next(true)) {
    if (!base::IsPrintableKey(*key)) abort();
    ++characters;
  }
  if (characters != std::min(typed, kept)) abort();
  return 0;
}
