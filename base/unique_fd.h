// The one owner of an open file descriptor: closed when the owner goes.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <utility>

namespace base {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  // Closes now and gives close's result, for a caller that must know
  // whether what was written reached the file. Afterwards nothing is held.
  int Close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result < 0 && errno == EINTR ? 0 : result;
  }
  bool valid() const { return fd_ >= 0; }
  // Gives up the descriptor to a new owner.
  int Release() { return std::exchange(fd_, -1); }
  // Closes what is held and holds `fd` instead. A close that fails has
  // nothing left to undo: Linux frees the descriptor whatever close says.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace base
