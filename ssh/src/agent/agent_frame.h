// ssh/src/agent/agent_frame.h — one request frame of a connection, gathered from what the
// socket holds without ever waiting for more: a client that sends half a frame and stops holds
// a few bytes, never a thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "qm/core/util/secret.h"

namespace qm::ssh::detail {

enum class FrameRead : std::uint8_t {
  kWhole,    // a whole frame is held: message() is its body
  kPartial,  // the socket has nothing more for now
  kClosed,   // the client closed, the read failed, or the length is zero or over the limit
};

class AgentFrame {
 public:
  // Reads what the socket holds now, never past the end of the current frame, so the next
  // frame stays in the socket until this one is answered.
  FrameRead read_from(int fd);
  // The body of the whole frame; wiped with the frame, as it may carry data to sign.
  std::span<const std::uint8_t> message() const { return body_.view(); }
  // Starts over for the next frame.
  void reset();

 private:
  std::uint8_t header_[4] = {};
  std::size_t header_got_ = 0;
  std::uint32_t length_ = 0;
  // Grows as bytes arrive: a length alone, of up to 4 MiB, allocates nothing.
  SecretBytes body_;
};

}  // namespace qm::ssh::detail
