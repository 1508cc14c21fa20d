#include "qm/framework/bridge.h"
#include "qm/framework/incoming_wipe.h"

namespace qm::framework {
namespace {

// A moved-from text keeps its old characters in its small-string buffer: the whole storage of
// every payload is zeroed, moved from or not.
void wipe_payload(std::variant<std::string, std::vector<std::uint8_t>>& payload) {
  if (auto* text = std::get_if<std::string>(&payload))
    wipe_incoming(IncomingBuffer::kCallText, *text);
  else if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&payload))
    wipe_incoming(IncomingBuffer::kCallText, bytes->data(), bytes->capacity());
}

}  // namespace

BridgeCall& BridgeCall::operator=(BridgeCall&& other) noexcept {
  wipe_payload(payload);
  command = std::move(other.command);
  payload = std::move(other.payload);
  headers = std::move(other.headers);
  window_label = std::move(other.window_label);
  return *this;
}

BridgeCall::~BridgeCall() {
  wipe_payload(payload);
}

}  // namespace qm::framework
