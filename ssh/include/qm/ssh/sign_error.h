// ssh/sign_error.h — why an agent backend refused a sign request, with its fixed texts. The
// session logs the text and answers SSH_AGENT_FAILURE.
#pragma once

#include <cstdint>
#include <string>

#include "qm/ssh/key_error.h"

namespace qm::ssh {

class SignError {
 public:
  enum class Kind : std::uint8_t {
    kNotOffered,   // no offered (or cached) key is the requested one
    kRefused,      // the user denied, did not answer in time, or the wait was ended
    kUnavailable,  // the keys could not be read (no vault, locked, item gone)
    kKey,          // the key library refused the stored key or the request
  };

  static SignError not_offered() { return SignError(Kind::kNotOffered, {}); }
  static SignError refused() { return SignError(Kind::kRefused, {}); }
  // `message` is the key source's own text, shown as it is.
  static SignError unavailable(std::string message) {
    return SignError(Kind::kUnavailable, std::move(message));
  }
  static SignError key(const KeyError& error) { return SignError(Kind::kKey, error.message()); }

  Kind kind() const { return kind_; }
  // The text logged after "SSH Agent 拒绝签名：".
  std::string message() const;

  friend bool operator==(const SignError&, const SignError&) = default;

 private:
  SignError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;  // the source's or the key library's text; empty for the others
};

}  // namespace qm::ssh
