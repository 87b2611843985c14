// Any byte stream, fed in any pieces and with pauses anywhere, splits into
// whole keys that give back exactly the bytes that went in.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the piece size and whether the input pauses
  // between pieces.
  const std::size_t piece = 1 + (data[0] & 0x3f);
  const bool pauses = (data[0] & 0x40) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

  console::KeyDecoder decoder;
  std::string taken;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    decoder.Feed(std::string_view(input).substr(at, piece));
    while (auto key = decoder.Next(pauses)) {
      if (key->empty() || key->size() > 32) abort();
      taken += *key;
    }
  }
  while (auto key = decoder.Next(true)) {
    if (key->empty() || key->size() > 32) abort();
    taken += *key;
  }
  if (taken != input || decoder.HasWaitingBytes()) abort();
  return 0;
}
