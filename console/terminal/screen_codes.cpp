/*
 * Builds terminal control sequences as bytes and leaves the writing to the caller. Most functions
 * return a std::string, which may allocate; HandBackCodeAt formats into a fixed array instead, and
 * so can be noexcept. The fixed sequences are joined to their common prefix at compile time.
 */
#include "console/terminal/screen_codes.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace console {

namespace {
#define CONSOLE_CSI "\x1b["
constexpr char kCsi[] = CONSOLE_CSI;
constexpr char kDefaultPen[] = CONSOLE_CSI "0m";
constexpr char kWrapOn[] = CONSOLE_CSI "?7h";
constexpr char kWrapOff[] = CONSOLE_CSI "?7l";
constexpr char kCursorShown[] = CONSOLE_CSI "?25h";
constexpr char kCursorHidden[] = CONSOLE_CSI "?25l";
#undef CONSOLE_CSI
}  // namespace

std::string PenCode(base::ColourIndex foreground) {
  // The PC palette runs blue-green-cyan-red where ANSI runs red-green-yellow-
  // blue; indexes 8 to 15 are the bright forms of 0 to 7.
  static constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};
  const int index = foreground & 15;
  // Index 12 has low bits 4, which map to 1, and the bright base makes it 91; index 4 gives 31.
  const int ansi = kAnsiOfPc[index & 7] + (index >= 8 ? 90 : 30);
  return kCsi + std::string("0;") + std::to_string(ansi) + ";40m";
}

std::string ClearScreenCode() { return std::string(kCsi) + "H" + kCsi + "2J"; }

std::string MoveCursorCode(base::ScreenPosition position) {
  return kCsi + std::to_string(position.row) + ";" +
         std::to_string(position.column) + "H";
}

std::string MoveToColumnCode(int column) {
  return kCsi + std::to_string(column) + "G";
}

std::string CursorVisibleCode(bool visible) { return visible ? kCursorShown : kCursorHidden; }

std::string LineWrapCode(bool wrap) { return wrap ? kWrapOn : kWrapOff; }

std::string ResetScrollRegionCode() { return kCsi + std::string("r"); }

HandBackCode HandBackCodeAt(int row) noexcept {
  HandBackCode code;
  const int length = std::snprintf(code.bytes, sizeof code.bytes, "%s%d;1H%s%s%s", kCsi, row,
                                   kDefaultPen, kWrapOn, kCursorShown);
  // snprintf returns the length it wanted, or a negative number on failure; the clamp keeps the
  // result between 0 and 39, short of the terminator's last place.
  code.length = std::clamp(length, 0, static_cast<int>(sizeof code.bytes) - 1);
  return code;
}

}  // namespace console
