// The colours of the screens, named once. The program names a colour by its
// index in the PC palette, where 1 is blue, 4 red and 6 brown; a terminal,
// and so the emulator the tests read, by its index in ANSI's, where 1 is red,
// 4 blue and 3 yellow. Both run to 15, 8 to 15 being the bright forms of 0
// to 7.
#pragma once

namespace testing_support {

enum class PcColour {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// The index the program gives the colour.
int PcIndexOf(PcColour colour);
// The index a terminal shows the colour by.
int AnsiIndexOf(PcColour colour);

}  // namespace testing_support
