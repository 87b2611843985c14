// The small types that the layers share with the utility: the text of the
// screens and the keyboard, where it stands, its colour, the files' channels,
// the phases of a run and a terminal's size.
#pragma once

#include <string>

namespace base {

// A byte string as typed or shown. Equal only with the same length and bytes.
using Text = std::string;

struct ScreenPosition {
  int row;     // 1 is the top line
  int column;  // 1 is the left edge
};

// A foreground colour of the 16-colour PC text palette: 0 black, 5 magenta,
// 15 bright white. The background is always black.
using ColourIndex = int;

// Names an open file.
using Channel = int;

// Where a run stands, which decides what a signal that ends programs does
// (console/terminal/terminal_session.h). The program enters each phase itself, at the
// moment it reaches it; a phase may be entered again.
enum class RunPhase {
  kDialogue,   // the screens and the entry: the first phase
  kChecking,   // the entry is taken and being checked
  kRewriting,  // a file is being replaced
  kRewritten,  // what was to be replaced is, on disk
};

struct TerminalSize {
  int rows;
  int columns;
};

// Whether a terminal of `size` is smaller than `least` in either direction.
constexpr bool TooSmall(const TerminalSize& size, const TerminalSize& least) {
  return size.rows < least.rows || size.columns < least.columns;
}

}  // namespace base
