#include "tests/screen_colours.h"

namespace testing_support {

int PcIndexOf(PcColour colour) { return static_cast<int>(colour); }

int AnsiIndexOf(PcColour colour) {
  // PC: black blue green cyan red magenta brown grey;
  // ANSI: black red green yellow blue magenta cyan white.
  static constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int pc = PcIndexOf(colour);
  return kAnsiOfPc[pc % 8] + (pc >= 8 ? 8 : 0);
}

}  // namespace testing_support
