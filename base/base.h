// What every layer and both programs share, the lowest layer: the errors they
// throw (PosixError builds every one of a failed call), owners for
// descriptors (UniqueFd) and secrets (SecretText), bytes made safe to show
// (Printable) and the shape of UTF-8, users and groups as messages name
// them, whole writes and syncs (WriteAll, SyncToDisk), a call retried on
// EINTR (RetryOnInterrupt), the command line, the process's own guards, and
// the small types of a run that the layers share (run_types.h).
#pragma once

#include "base/command_line.h"
#include "base/errors.h"
#include "base/hint.h"
#include "base/printable.h"
#include "base/process_guard.h"
#include "base/retry.h"
#include "base/run_types.h"
#include "base/secret_text.h"
#include "base/unique_fd.h"
#include "base/user_names.h"
#include "base/utf8.h"
#include "base/write_all.h"
