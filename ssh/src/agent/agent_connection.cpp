// ssh/src/agent/agent_connection.cpp — the frame loop of one connection. Requests of one
// connection are strictly sequential: the next frame is read only after the reply is written,
// which is also the connection's backpressure.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "qm/core/util/fd_write.h"
#include "qm/core/util/secret.h"
#include "qm/ssh/agent_messages.h"
#include "qm/ssh/agent_service.h"

namespace qm::ssh {
namespace {

// Reads exactly out.size() bytes; false at the end of the stream or on an error.
bool read_exact(int fd, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::recv(fd, out.data() + got, out.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void serve_agent_connection(int fd, AgentSession& session) {
  while (true) {
    std::uint8_t header[4];
    if (!read_exact(fd, header))
      return;
    const std::uint32_t len = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                              (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    if (len == 0 || len > kMaxAgentMessage)
      return;
    // The message may carry data to sign; it is wiped however this iteration ends.
    SecretBytes message(len);
    if (!read_exact(fd, message.span()))
      return;
    auto reply = session.handle(message.view());
    if (!reply || fd_send_all(fd, *reply) != 0)
      return;
  }
}

}  // namespace qm::ssh
