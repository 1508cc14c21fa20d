// quota/quota_error.h — the failure of every quota operation, with its kind and display text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::quota {

// A plain value: copied, compared by kind and shown by its display text. Messages are built from
// fixed texts, HTTP statuses and redacted excerpts only, never from a token or a key.
class QuotaError {
 public:
  // The order is the kind's number and is kept stable; the records and the log use
  // quota_error_kind_name().
  enum class Kind : std::uint8_t {
    kMissing = 0,
    kRejected = 1,
    kExpired = 2,
    kAuthorization = 3,
    kNetwork = 4,
    kUpstream = 5,
    kDecoding = 6,
  };

  static QuotaError missing(std::string message) { return {Kind::kMissing, 0, std::move(message)}; }
  static QuotaError rejected(std::string message) {
    return {Kind::kRejected, 0, std::move(message)};
  }
  static QuotaError expired(std::string message) { return {Kind::kExpired, 0, std::move(message)}; }
  static QuotaError authorization(std::string message) {
    return {Kind::kAuthorization, 0, std::move(message)};
  }
  static QuotaError network(std::string message) { return {Kind::kNetwork, 0, std::move(message)}; }
  static QuotaError upstream(std::uint16_t status, std::string message) {
    return {Kind::kUpstream, status, std::move(message)};
  }
  static QuotaError decoding(std::string message) {
    return {Kind::kDecoding, 0, std::move(message)};
  }

  Kind kind() const { return kind_; }
  // The HTTP status of an upstream error; 0 for every other kind.
  std::uint16_t status() const { return status_; }
  // The message without the kind's prefix.
  const std::string& message() const { return message_; }

  // The text shown to the user: the message, with the prefix of the network, upstream and
  // decoding kinds.
  std::string text() const;

  friend bool operator==(const QuotaError&, const QuotaError&) = default;

 private:
  QuotaError(Kind kind, std::uint16_t status, std::string message)
      : kind_(kind), status_(status), message_(std::move(message)) {}

  Kind kind_;
  std::uint16_t status_;
  std::string message_;
};

// The kind's name as records and logs write it: "missing", "rejected", ... "decoding".
std::string_view quota_error_kind_name(QuotaError::Kind kind);

}  // namespace qm::quota
