// The ECMA-48 control sequences that draw the screen.
#pragma once

#include <cstddef>
#include <string>

#include "base/run_types.h"

namespace console {

// Sets the pen to a PC palette foreground on the black background.
std::string PenCode(base::ColourIndex foreground);
std::string ClearScreenCode();
std::string MoveCursorCode(base::ScreenPosition position);
std::string MoveToColumnCode(int column);
std::string CursorVisibleCode(bool visible);
std::string LineWrapCode(bool wrap);
std::string ResetScrollRegionCode();

// The bytes that hand the screen back: the cursor at the start of a row,
// default attributes, line wrap, a visible cursor.
struct HandBackCode {
  char bytes[40];
  std::size_t length;
};
// Made without taking any memory, since they are needed where it may have
// run out, and in signal handlers' stead.
HandBackCode HandBackCodeAt(int row) noexcept;

}  // namespace console
