// core/net/net_error.h — why an HTTP exchange failed: a closed set of codes with fixed texts,
// chosen by what a caller does next, and the outside cause for the log or for a caller whose
// own texts carry it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::core::net {

enum class NetErrorCode : std::uint8_t {
  kSetup,             // libcurl or its handles could not be set up
  kBadRequest,        // the address is not one the client sends to (scheme, form)
  kBadHeader,         // a header name or value holds a control character; nothing was sent
  kConnect,           // no connection: name resolution, refused, unreachable
  kTls,               // the TLS handshake or the certificate check failed
  kTimedOut,          // a phase or the whole exchange ran past its time
  kTooLarge,          // the answer body ran past the cap
  kRedirectRefused,   // a redirect to another origin, or any redirect where none are allowed
  kTooManyRedirects,  // more same-origin redirects in a row than allowed
  kTransfer,          // the connection broke or the peer spoke no HTTP
  kSinkRefused,       // the receiver of a streamed body refused its bytes
};

struct NetError {
  NetErrorCode code = NetErrorCode::kTransfer;
  // The status of an answer head that arrived before the failure; 0 when none did.
  std::uint16_t status = 0;
  // The innermost outside cause as the system or the TLS library words it ("Connection
  // refused"); empty when the client itself decided. Never holds the address's path, query or
  // credentials, nor a header value.
  std::string cause;

  // A failure the client decided itself, with no outside cause.
  static NetError of(NetErrorCode code, std::uint16_t status = 0) { return {code, status, {}}; }

  // The fixed text of the code.
  std::string_view text() const;
  friend bool operator==(const NetError&, const NetError&) = default;
};

// The fixed text of a code.
std::string_view net_error_text(NetErrorCode code);

}  // namespace qm::core::net
