// The durable file layer: files replaced whole or not at all, found through
// links only where nobody else could have put them.
//
//   ReplacementFile      a file's contents replaced atomically, synced, with
//                        what crashed rewrites left mended first
//                        (MendInterruptedRewrites); in place (InPlaceFile)
//                        only where no rename can work
//   ResolvePath          a path walked one name at a time, following only
//                        links that nobody but root and the runner could
//                        have put there
//   IgnoredSignal        a signal ignored while a file is being written
//   existing files       the flags of every open of one, and whether two
//                        statuses are one file (SameFile)
//
// It knows nothing of the terminal.
#pragma once

#include "files/existing_file.h"
#include "files/group_access.h"
#include "files/ignored_signal.h"
#include "files/in_place_file.h"
#include "files/replacement_file.h"
#include "files/resolved_path.h"
