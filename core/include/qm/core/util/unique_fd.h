// core/util/unique_fd.h — an owned file descriptor, closed when released.
#pragma once

namespace qm {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership and returns the descriptor (-1 when none was held).
  int release();
  // Closes the held descriptor, if any.
  void reset();
  // Closes now and returns close's result, so a caller that must know whether written data
  // reached the file sees the error; afterwards nothing is held.
  int close();

 private:
  int fd_ = -1;
};

}  // namespace qm
