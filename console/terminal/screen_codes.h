// The ECMA-48 control sequences that draw the screen.
#pragma once

#include <string>

#include "console/console_services.h"

namespace console {

// Sets the pen to a PC palette foreground on the black background.
std::string PenCode(ColourIndex foreground);
std::string ClearScreenCode();
std::string MoveCursorCode(ScreenPosition position);
std::string MoveToColumnCode(int column);
std::string CursorVisibleCode(bool visible);
std::string LineWrapCode(bool wrap);
std::string ResetScrollRegionCode();
// Hands the screen back: default attributes, line wrap, a visible cursor.
std::string HandBackCode();

}  // namespace console
