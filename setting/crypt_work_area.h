// crypt's working memory, which holds the word while it is hashed: the one
// owner of it in both programs, wiped before it is freed.
#pragma once

#include <crypt.h>

#include <cstddef>
#include <memory>
#include <string>

namespace setting {

// The memory that checking `hash` (or hashing with a method and its salt)
// takes, its cost and libxcrypt's own blocks.
std::size_t RoomForTheHash(const std::string& hash);
// Whether that memory can be had now, under the limits the program runs with
// (ulimit -v): it is mapped once and given back.
bool HashHasRoom(const std::string& hash);

class CryptWorkArea {
 public:
  CryptWorkArea();
  CryptWorkArea(const CryptWorkArea&) = delete;
  CryptWorkArea& operator=(const CryptWorkArea&) = delete;
  ~CryptWorkArea();

  // The hash of `word` made with `salt` (a whole hash, or its method and
  // salt), held here until the next call or the end of this area; nullptr,
  // with errno set, when libxcrypt cannot make it. Throws std::bad_alloc
  // where it could not for want of memory.
  const char* Hash(const std::string& word, const std::string& salt);

 private:
  std::unique_ptr<crypt_data> data_;
};

}  // namespace setting
