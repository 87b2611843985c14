// Whatever is typed, the entry stays within its row and holds printable
// characters only.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/entry_editor.h"
#include "console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t room = data[0] % 80;
  console::KeyDecoder decoder;
  decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  console::EntryEditor editor(room);
  while (auto key = decoder.Next(true)) {
    const std::size_t before = editor.characters();
    const auto effect = editor.Apply(*key);
    if (editor.characters() > room) abort();
    if (effect == console::EntryEditor::Effect::kAdded &&
        editor.characters() != before + 1) {
      abort();
    }
    if (effect == console::EntryEditor::Effect::kFinished) break;
  }
  const std::string entry = editor.TakeEntry();
  console::KeyDecoder check;
  check.Feed(entry);
  std::size_t characters = 0;
  while (auto key = check.Next(true)) {
    if (!console::IsPrintableKey(*key)) abort();
    ++characters;
  }
  if (characters > room) abort();
  return 0;
}
