/*
 * Keeps a file descriptor with a single owner, where -1 stands for none.
 */
#include "qm/core/util/unique_fd.h"

#include <unistd.h>

namespace qm {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    // Closes the descriptor held so far, which would otherwise leak.
    reset();
    fd_ = other.release();
  }
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

int UniqueFd::close() {
  const int rc = fd_ >= 0 ? ::close(fd_) : 0;
  // Forgotten even if close fails: the number may already belong to another file.
  fd_ = -1;
  return rc;
}

}  // namespace qm
