// The pen's colours as a real terminal emulator shows them.
#include "console/terminal/screen_codes.h"

#include <gtest/gtest.h>

#include <algorithm>

extern "C" {
#include <vterm.h>
}

namespace {

struct Shown {
  bool red, green, blue, bright;
};

// What a terminal shows for text written after the pen for a PC colour.
Shown ShownFor(base::ColourIndex colour) {
  VTerm* vterm = vterm_new(2, 10);
  VTermScreen* screen = vterm_obtain_screen(vterm);
  vterm_screen_reset(screen, 1);
  const std::string bytes = console::PenCode(colour) + "X";
  vterm_input_write(vterm, bytes.data(), bytes.size());
  VTermScreenCell cell;
  vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
  VTermColor foreground = cell.fg;
  VTermColor background = cell.bg;
  vterm_screen_convert_color_to_rgb(screen, &foreground);
  vterm_screen_convert_color_to_rgb(screen, &background);
  vterm_free(vterm);
  EXPECT_EQ(background.rgb.red + background.rgb.green + background.rgb.blue, 0)
      << "colour " << colour << " is not on black";
  const auto& rgb = foreground.rgb;
  const int most = std::max({rgb.red, rgb.green, rgb.blue});
  const auto on = [&](int channel) { return most > 0 && channel * 2 > most; };
  const bool all_on = on(rgb.red) && on(rgb.green) && on(rgb.blue);
  // The palette's grey (8) is the bright form of black; its white (15) the
  // bright form of light grey.
  return {on(rgb.red), on(rgb.green), on(rgb.blue),
          most == 255 || (all_on && most < 200)};
}

TEST(PenCode, ShowsEachOfTheSixteenPcColoursByItsName) {
  // The PC text palette: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
  // 5 magenta, 6 brown, 7 light grey, and 8 to 15 their bright forms.
  const struct {
    bool red, green, blue;
  } kBase[8] = {{false, false, false}, {false, false, true}, {false, true, false},
                {false, true, true},   {true, false, false}, {true, false, true},
                {true, true, false},   {true, true, true}};
  for (int colour = 0; colour < 16; ++colour) {
    const Shown shown = ShownFor(colour);
    const auto& base = kBase[colour % 8];
    if (colour == 8) {
      EXPECT_TRUE(shown.red && shown.green && shown.blue && shown.bright) << "grey";
      continue;
    }
    EXPECT_EQ(shown.red, base.red) << "colour " << colour;
    EXPECT_EQ(shown.green, base.green) << "colour " << colour;
    EXPECT_EQ(shown.blue, base.blue) << "colour " << colour;
    if (colour != 0) {
      EXPECT_EQ(shown.bright, colour >= 8) << "colour " << colour;
    }
  }
}

}  // namespace
