// framework/incoming_wipe.h — zeroing the buffers that carry a call into the program: the text
// the web engine hands over, the argument text of a BridgeCall and the parsed arguments of the
// dispatcher's call. A master password, Secret Key or API key typed into a page passes through
// each of them; none may keep a plain copy once the call is done.
//
// Tests watch the wiping through a hook; the program sets none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::framework {

enum class IncomingBuffer : std::uint8_t {
  kEngineText,  // a text the web engine handed over for one call
  kCallText,    // the argument text or byte body of a BridgeCall
  kPayload,     // a string or byte body of a parsed call
};

class IncomingWipeWatch {
 public:
  virtual ~IncomingWipeWatch() = default;
  // Called with a buffer just before it is zeroed, then with the same bytes once they are,
  // still before the buffer is released. May be called from any thread.
  virtual void before_wipe(IncomingBuffer kind, std::string_view bytes) = 0;
  virtual void after_wipe(IncomingBuffer kind, std::string_view bytes) = 0;
};

// Installs the watch (nullptr removes it). Set it before the first call; it must outlive every
// call made while it is set.
void set_incoming_wipe_watch(IncomingWipeWatch* watch);

// Zeroes the bytes.
void wipe_incoming(IncomingBuffer kind, void* data, std::size_t size);
// Zeroes the text's whole storage, the small-string buffer and what lies past its end included.
void wipe_incoming(IncomingBuffer kind, std::string& text);

}  // namespace qm::framework
