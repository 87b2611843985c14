#include "setting/crypt_work_area.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>

#include <new>

#include "setting/hash_form.h"

namespace setting {

namespace {

// What a hash takes beyond its own cost: yescrypt's blocks beside its big
// one, and libxcrypt's own.
constexpr std::size_t kHashOverhead = std::size_t{1} << 20;

}  // namespace

std::size_t RoomForTheHash(const std::string& hash) {
  return static_cast<std::size_t>(HashMemoryBytes(hash)) + kHashOverhead;
}

bool HashHasRoom(const std::string& hash) {
  const std::size_t room = RoomForTheHash(hash);
  void* mapped = mmap(nullptr, room, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return errno != ENOMEM;
  munmap(mapped, room);
  return true;
}

CryptWorkArea::CryptWorkArea() : data_(std::make_unique<crypt_data>()) {}

CryptWorkArea::~CryptWorkArea() { explicit_bzero(data_.get(), sizeof *data_); }

const char* CryptWorkArea::Hash(const std::string& word, const std::string& salt) {
  errno = 0;
  const char* hashed = crypt_rn(word.c_str(), salt.c_str(), data_.get(), sizeof *data_);
  if (hashed == nullptr) {
    // The one thing that makes libxcrypt fail on a whole hash, which it says
    // only as EINVAL: too little memory for it.
    const int error = errno;
    if (!HashHasRoom(salt)) throw std::bad_alloc();
    errno = error;
  }
  return hashed;
}

}  // namespace setting
