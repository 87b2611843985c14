// Secrets are wiped where they lie, not merely released.
#pragma once

#include <string.h>

#include <string>

namespace console {

inline void Wipe(std::string& secret) {
  secret.resize(secret.capacity());
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace console
