#include "console/terminal/screen_codes.h"

#include <array>

namespace console {

namespace {
const std::string kCsi = "\x1b[";
}

std::string PenCode(ColourIndex foreground) {
  // The PC palette runs blue-green-cyan-red where ANSI runs red-green-yellow-
  // blue; indexes 8 to 15 are the bright forms of 0 to 7.
  static constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};
  const int index = foreground & 15;
  const int ansi = kAnsiOfPc[index & 7] + (index >= 8 ? 90 : 30);
  return kCsi + "0;" + std::to_string(ansi) + ";40m";
}

std::string ClearScreenCode() { return kCsi + "H" + kCsi + "2J"; }

std::string MoveCursorCode(ScreenPosition position) {
  return kCsi + std::to_string(position.row) + ";" +
         std::to_string(position.column) + "H";
}

std::string MoveToColumnCode(int column) {
  return kCsi + std::to_string(column) + "G";
}

std::string CursorVisibleCode(bool visible) {
  return kCsi + (visible ? "?25h" : "?25l");
}

std::string LineWrapCode(bool wrap) { return kCsi + (wrap ? "?7h" : "?7l"); }

std::string ResetScrollRegionCode() { return kCsi + "r"; }

std::string HandBackCode() {
  return kCsi + "0m" + LineWrapCode(true) + CursorVisibleCode(true);
}

}  // namespace console
