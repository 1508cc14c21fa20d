// libFuzzer entry: one agent connection's byte stream. The input is cut into frames as the
// connection cuts them (four-byte length, then the message) and each message is handled by one
// session, so that state kept between messages (the session binding) is reached; the backend
// offers one Ed25519 key and signs with it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "qm/ssh/agent_messages.h"
#include "qm/ssh/private_key.h"
#include "qm/ssh/test/key_source_backend.h"

namespace {

class OneKeySource : public qm::ssh::AgentKeySource {
 public:
  OneKeySource() {
    auto key = qm::ssh::generate_ed25519("fuzz");
    text_ = std::string(qm::ssh::private_key_to_openssh(*key)->view());
    public_key_ = key->public_key();
  }
  qm::Result<std::vector<qm::ssh::OfferedIdentity>, std::string> offered() override {
    return std::vector<qm::ssh::OfferedIdentity>{{"id", "fuzz key", public_key_}};
  }
  qm::Result<qm::SecretString, std::string> private_key(const std::string&) override {
    return qm::SecretString(text_);
  }

 private:
  std::string text_;
  qm::ssh::PublicKey public_key_;
};

// No process table: the client chain stays empty and /proc is never read.
std::optional<std::pair<qm::ssh::PeerProcess, std::uint32_t>> no_process(std::uint32_t) {
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto backend =
      std::make_shared<qm::ssh::KeySourceBackend>(std::make_shared<OneKeySource>());
  qm::ssh::AgentSession session(backend, 4242, no_process);
  std::span<const std::uint8_t> rest(data, size);
  while (rest.size() >= 4) {
    const std::uint32_t len = (std::uint32_t{rest[0]} << 24) | (std::uint32_t{rest[1]} << 16) |
                              (std::uint32_t{rest[2]} << 8) | std::uint32_t{rest[3]};
    if (len == 0 || len > qm::ssh::kMaxAgentMessage || len > rest.size() - 4)
      break;
    if (!session.handle(rest.subspan(4, len)))
      break;
    rest = rest.subspan(4 + len);
  }
  return 0;
}
