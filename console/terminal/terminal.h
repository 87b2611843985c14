// The terminal: the keyboard and the screen of one run, and the signals that
// could leave them broken.
//
//   TerminalSession      raw mode and the signal rules, the terminal handed
//                        back as it was found on every way out
//   Keyboard, KeyDecoder the bytes typed, decoded into whole keys
//   EntryReader          the one loop that reads an entry, for a screen or
//                        a prompt, into an EntryEditor, the line as typed
//   screen codes         the ECMA-48 sequences that draw the screens
//   HeldEndingSignals    the ending signals held through work that must not
//                        be cut short, where no session is open
//
// It knows nothing of files.
#pragma once

#include "console/terminal/entry_editor.h"
#include "console/terminal/entry_reader.h"
#include "console/terminal/held_ending_signals.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/keyboard.h"
#include "console/terminal/screen_codes.h"
#include "console/terminal/terminal_session.h"
