/*
 * Moves bytes between a descriptor and a fixed stream buffer, and wipes the buffer as its text is
 * used up. Reading refills it when the stream runs dry; overflow, flushing and destruction of the
 * writer share one step that writes and wipes.
 */
#include "zeroing_fd_buffers.h"

#include <unistd.h>

#include <cerrno>

#include "qm/core/util/fd_write.h"
#include "qm/core/util/secure_memory.h"

namespace qm::tools {

ZeroingFdReader::~ZeroingFdReader() {
  secure_zero(buffer_.data(), buffer_.size());
}

ZeroingFdReader::int_type ZeroingFdReader::underflow() {
  if (gptr() < egptr())
    return traits_type::to_int_type(*gptr());
  secure_zero(buffer_.data(), buffer_.size());
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  // End of input and a failed read both end the stream; a read interrupted by a signal was
  // repeated above.
  if (n <= 0) {
    setg(nullptr, nullptr, nullptr);
    return traits_type::eof();
  }
  setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
  return traits_type::to_int_type(*gptr());
}

ZeroingFdWriter::ZeroingFdWriter(int fd) : fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

ZeroingFdWriter::~ZeroingFdWriter() {
  write_out();
  secure_zero(buffer_.data(), buffer_.size());
}

bool ZeroingFdWriter::write_out() {
  const bool ok =
      fd_write_all(fd_, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase()))) == 0;
  // Wiped after a failed write too, so that text cannot be sent again.
  secure_zero(buffer_.data(), buffer_.size());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

ZeroingFdWriter::int_type ZeroingFdWriter::overflow(int_type c) {
  if (!write_out())
    return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int ZeroingFdWriter::sync() {
  return write_out() ? 0 : -1;
}

}  // namespace qm::tools
