/*
 * Wipes a command's payload, strings or bytes, before another value replaces it.
 */
#include "qm/app/command/call.h"

#include "qm/core/json/json_wipe.h"
#include "qm/framework/incoming_wipe.h"

namespace qm::app {

using framework::IncomingBuffer;
using framework::wipe_incoming;

Payload& Payload::operator=(const Payload& other) {
  // Self-assignment must skip the wipe, or the value would be erased before it is copied.
  if (this != &other) {
    wipe();
    Variant::operator=(other);
  }
  return *this;
}

Payload& Payload::operator=(Payload&& other) noexcept {
  if (this != &other) {
    wipe();
    Variant::operator=(std::move(other));
  }
  return *this;
}

void Payload::wipe() noexcept {
  if (auto* value = std::get_if<nlohmann::json>(this)) {
    core::json_visit_strings(
        *value, [](std::string& text) { wipe_incoming(IncomingBuffer::kPayload, text); });
    *value = nullptr;
  } else if (auto* body = std::get_if<std::vector<std::uint8_t>>(this)) {
    // The capacity is wiped, not just the size, because bytes past the end may remain from longer
    // content.
    wipe_incoming(IncomingBuffer::kPayload, body->data(), body->capacity());
    body->clear();
  }
}

}  // namespace qm::app
