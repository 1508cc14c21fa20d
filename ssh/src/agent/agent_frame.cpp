#include "agent_frame.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "qm/core/util/secure_memory.h"
#include "qm/ssh/agent_messages.h"

namespace qm::ssh::detail {
namespace {

// Receives up to out.size() bytes that are already there: none with `got` set when some came,
// else how the read of the frame stops (nothing more for now, or the end of the connection).
std::optional<FrameRead> receive(int fd, std::span<std::uint8_t> out, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::recv(fd, out.data(), out.size(), MSG_DONTWAIT);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return std::nullopt;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return FrameRead::kPartial;
    return FrameRead::kClosed;
  }
}

}  // namespace

FrameRead AgentFrame::read_from(int fd) {
  while (header_got_ < sizeof(header_)) {
    std::size_t got = 0;
    if (const auto stop = receive(fd, std::span(header_).subspan(header_got_), got))
      return *stop;
    header_got_ += got;
    if (header_got_ == sizeof(header_)) {
      length_ = (std::uint32_t{header_[0]} << 24) | (std::uint32_t{header_[1]} << 16) |
                (std::uint32_t{header_[2]} << 8) | std::uint32_t{header_[3]};
      if (length_ == 0 || length_ > kMaxAgentMessage)
        return FrameRead::kClosed;
    }
  }
  std::array<std::uint8_t, 16384> chunk;
  ScrubOnExit scrub{chunk};
  while (body_.size() < length_) {
    const std::size_t want = std::min<std::size_t>(chunk.size(), length_ - body_.size());
    std::size_t got = 0;
    if (const auto stop = receive(fd, std::span(chunk).first(want), got))
      return *stop;
    body_.append(std::span(chunk).first(got));
  }
  return FrameRead::kWhole;
}

void AgentFrame::reset() {
  header_got_ = 0;
  length_ = 0;
  body_.clear();
}

}  // namespace qm::ssh::detail
