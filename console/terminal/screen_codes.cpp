#include "console/terminal/screen_codes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string_view>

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

// What follows the row in the code that hands the screen back.
constexpr std::string_view kAfterRow[] = {";1H", kDefaultPen, kWrapOn, kCursorShown};

constexpr std::size_t LongestHandBackCode() {
  std::size_t length = sizeof kCsi - 1 + std::numeric_limits<int>::digits10 + 2;
  for (const std::string_view part : kAfterRow) length += part.size();
  return length;
}
static_assert(LongestHandBackCode() <= sizeof HandBackCode{}.bytes, "the longest code must fit");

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

// Put together with std::to_chars, not snprintf: a run needs printf's code
// nowhere else before its title, and paging it in is a measurable part of a
// start (DEVELOPING.md, Benchmark).
HandBackCode HandBackCodeAt(int row) noexcept {
  HandBackCode code;
  char* at = std::copy_n(kCsi, sizeof kCsi - 1, code.bytes);
  at = std::to_chars(at, code.bytes + sizeof code.bytes, row).ptr;
  for (const std::string_view part : kAfterRow) at = std::copy(part.begin(), part.end(), at);
  code.length = static_cast<std::size_t>(at - code.bytes);
  return code;
}

}  // namespace console
