#include "files/ignored_signal.h"

namespace files {

namespace {

void Ignore(int signal_number, struct sigaction* found) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(signal_number, &ignore, found);
}

}  // namespace

IgnoredSignal::IgnoredSignal(int signal_number) : signal_number_(signal_number) {
  Ignore(signal_number_, &found_);
}

IgnoredSignal::~IgnoredSignal() {
  // The kernel keeps a blocked signal waiting even while it is ignored;
  // ignoring it once more throws that away.
  Ignore(signal_number_, nullptr);
  sigaction(signal_number_, &found_, nullptr);
}

}  // namespace files
