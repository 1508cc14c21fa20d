// app/tools/zeroing_fd_buffers.h — stream buffers over a file descriptor that zero what passed
// through them: qm-invoke reads passwords and Secret Keys and writes recovery kits, and the
// standard streams' own buffers would keep those texts until the process ends.
#pragma once

#include <array>
#include <streambuf>

namespace qm::tools {

// Reads the descriptor in chunks. The chunk read before is zeroed before the next read, so
// while the reader waits for input its buffer holds nothing.
class ZeroingFdReader final : public std::streambuf {
 public:
  explicit ZeroingFdReader(int fd) : fd_(fd) {}
  ZeroingFdReader(const ZeroingFdReader&) = delete;
  ZeroingFdReader& operator=(const ZeroingFdReader&) = delete;
  ~ZeroingFdReader() override;

 protected:
  int_type underflow() override;

 private:
  int fd_;
  std::array<char, 4096> buffer_{};
};

// Writes to the descriptor; the buffer is zeroed each time it has been written out.
class ZeroingFdWriter final : public std::streambuf {
 public:
  explicit ZeroingFdWriter(int fd);
  ZeroingFdWriter(const ZeroingFdWriter&) = delete;
  ZeroingFdWriter& operator=(const ZeroingFdWriter&) = delete;
  ~ZeroingFdWriter() override;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool write_out();

  int fd_;
  std::array<char, 4096> buffer_{};
};

}  // namespace qm::tools
