// What both programs and both halves of the console share: the errors they
// throw (PosixError builds every one of a failed call), owners for
// descriptors (UniqueFd) and secrets (SecretText), bytes made safe to show
// (Printable) and the shape of UTF-8, users and groups as messages name
// them, whole writes and syncs (WriteAll, SyncToDisk), a call retried on
// EINTR (RetryOnInterrupt), the command line, the process's own guards, and
// the small types the layers share with the utility (run_types.h).
#pragma once

#include "console/shared/command_line.h"
#include "console/shared/console_errors.h"
#include "console/shared/printable.h"
#include "console/shared/process_guard.h"
#include "console/shared/retry.h"
#include "console/shared/run_types.h"
#include "console/shared/secret_text.h"
#include "console/shared/unique_fd.h"
#include "console/shared/user_names.h"
#include "console/shared/utf8.h"
#include "console/shared/write_all.h"
