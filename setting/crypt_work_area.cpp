#include "setting/crypt_work_area.h"

#include <errno.h>
#include <string.h>

namespace setting {

CryptWorkArea::CryptWorkArea() : data_(std::make_unique<crypt_data>()) {}

CryptWorkArea::~CryptWorkArea() { explicit_bzero(data_.get(), sizeof *data_); }

const char* CryptWorkArea::Hash(const std::string& word, const std::string& salt) {
  errno = 0;
  return crypt_rn(word.c_str(), salt.c_str(), data_.get(), sizeof *data_);
}

}  // namespace setting
