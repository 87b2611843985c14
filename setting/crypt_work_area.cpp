#include "setting/crypt_work_area.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>

#include <new>

#include "setting/hash_form.h"

namespace setting {

namespace {

// Whether the memory that the costliest hash taken needs cannot be had: the
// one thing that makes libxcrypt fail on a whole hash, which it says only as
// EINVAL.
bool MemoryForAHashRanOut() {
  constexpr std::size_t kRoom = std::size_t{kMostHashMemoryMib} << 20;
  void* room = mmap(nullptr, kRoom, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return errno == ENOMEM;
  munmap(room, kRoom);
  return false;
}

}  // namespace

CryptWorkArea::CryptWorkArea() : data_(std::make_unique<crypt_data>()) {}

CryptWorkArea::~CryptWorkArea() { explicit_bzero(data_.get(), sizeof *data_); }

const char* CryptWorkArea::Hash(const std::string& word, const std::string& salt) {
  errno = 0;
  const char* hashed = crypt_rn(word.c_str(), salt.c_str(), data_.get(), sizeof *data_);
  if (hashed == nullptr) {
    const int error = errno;
    if (MemoryForAHashRanOut()) throw std::bad_alloc();
    errno = error;
  }
  return hashed;
}

}  // namespace setting
