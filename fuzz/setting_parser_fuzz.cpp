// Any setting file is either refused with a reason or gives a hash of a
// method that libxcrypt deems sound.
#include <crypt.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "setting/password_setting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const setting::PasswordSetting setting =
        setting::ParsePasswordSetting(text, "score-reset.conf");
    if (setting.hash.empty() || crypt_checksalt(setting.hash.c_str()) != CRYPT_SALT_OK) {
      abort();
    }
  } catch (const setting::SettingError& error) {
    if (std::string(error.what()).rfind("score-reset.conf", 0) != 0) abort();
  }
  return 0;
}
