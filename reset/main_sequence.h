#pragma once

#include "console/console_services.h"
#include "reset/outcome.h"
#include "setting/password_setting.h"

namespace reset {

// The whole dialogue: the title screen and its wait for the space bar, the
// password screen with its hidden entry, and, only for an accepted entry, the
// reset of the score list. Leaves only through the console's EndProgram,
// having first set `outcome` to what the run came to.
void MainSequence(console::ConsoleServices& console,
                  const setting::PasswordSetting& password, Outcome& outcome);

}  // namespace reset
