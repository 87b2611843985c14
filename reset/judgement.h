// Everything a run decides before its title, decided once from the game
// directory and the terminal it is given: --check says it, and a run acts on
// it. The judgement reads, but touches nothing.
#pragma once

#include <optional>
#include <string>

#include "base/run_types.h"
#include "files/files.h"
#include "reset/game_directory.h"
#include "reset/outcome.h"
#include "setting/password_setting.h"

namespace reset {

// What the judgement knows of the terminal a run is given.
struct TerminalFacts {
  // Standard input is a terminal that is not its session's controlling one,
  // as under su -c: Ctrl-C and a resized window would not reach the run.
  bool foreign = false;
  // The screen's size, where the terminal tells one.
  std::optional<base::TerminalSize> size;
};

// The terminal of standard input and output, as a run is given it.
TerminalFacts TerminalHere();

// What stops a run before it draws anything: its outcome and its message,
// with the message's hints.
struct Refusal {
  Outcome outcome;
  std::string message;
};

// What a run that may start uses, and what it mends first: the files as
// they will stand once what crashed rewrites left is mended.
struct Ready {
  setting::PasswordSetting password;
  files::MendForecast setting;
  files::MendForecast list;
};

// The checks of a run before its title: borrowed rights; what a crashed
// score-reset-passwd or reset left, and what the mend would make of it; the
// setting's trust, form and cost; the list, its names and its directory;
// the memory the hash takes; the terminal. Throws Refusal.
Ready Judge(const GameDirectory& game, const TerminalFacts& terminal);

// What --check says where a run could start: one line.
std::string WhatARunWouldDo(const GameDirectory& game, const Ready& ready);

}  // namespace reset
