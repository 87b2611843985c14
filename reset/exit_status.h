#pragma once

namespace reset {

enum ExitStatus {
  kListReplaced = 0,
  kListKept = 1,  // the entry was refused, or the keyboard ended first
  kCannotStart = 2,
  kRewriteFailed = 3,
};

}  // namespace reset
