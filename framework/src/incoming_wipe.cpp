/*
 * Zeroes buffers that held incoming data and lets an optional watcher look at the bytes just
 * before and just after.
 */
#include "qm/framework/incoming_wipe.h"

#include <atomic>

#include "qm/core/util/secure_memory.h"

namespace qm::framework {
namespace {

// Not owned: a watch must stay alive until it is replaced and no wipe still uses it.
std::atomic<IncomingWipeWatch*> g_watch{nullptr};

}  // namespace

void set_incoming_wipe_watch(IncomingWipeWatch* watch) {
  g_watch.store(watch, std::memory_order_release);
}

void wipe_incoming(IncomingBuffer kind, void* data, std::size_t size) {
  if (size == 0)
    return;
  // Loaded once, so both calls reach the same watch even if another is set meanwhile.
  IncomingWipeWatch* watch = g_watch.load(std::memory_order_acquire);
  const std::string_view bytes(static_cast<const char*>(data), size);
  if (watch != nullptr)
    watch->before_wipe(kind, bytes);
  secure_zero(data, size);
  if (watch != nullptr)
    watch->after_wipe(kind, bytes);
}

void wipe_incoming(IncomingBuffer kind, std::string& text) {
  // data() .. capacity() is the whole storage, heap or small-string buffer alike.
  wipe_incoming(kind, text.data(), text.capacity());
  text.clear();
}

}  // namespace qm::framework
