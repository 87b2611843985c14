// What score-reset shows and writes, for the tests that drive it.
#pragma once

#include <string>

#include "tests/terminal_run.h"

namespace testing_support {

// A reset score list, byte for byte.
extern const std::string kResetList;

// Waits for the title screen.
bool ReachTitle(TerminalRun& run);
// Waits for the title screen, presses the space bar and waits for the
// password screen.
bool ReachPassword(TerminalRun& run);
// Types printable keys into the entry and waits until each has been echoed.
bool TypeIntoEntry(TerminalRun& run, const std::string& keys);

}  // namespace testing_support
