// core/sync/sync_error.h — the error of every operation of the account-server client and the
// sync pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "qm/core/result.h"
#include "qm/core/vault_error.h"

namespace qm::core::sync {

class SyncError {
 public:
  // The order is the variant's number and is kept stable.
  enum class Kind : std::uint8_t {
    kNetwork = 0,   // transport failure, unreadable answer, client not buildable
    kServer = 1,    // a status outside 200..299, or an error the connection flows make
    kRollback = 2,  // the server reports an older state than this device has seen
    kVault = 3,     // a local vault step failed
  };

  // `text` is the transport's or reader's description; it never holds a token or key.
  static SyncError network(std::string text) { return SyncError(Kind::kNetwork, std::move(text)); }
  static SyncError server(std::uint16_t status, std::string code, std::string message) {
    SyncError e(Kind::kServer, std::move(message));
    e.status_ = status;
    e.code_ = std::move(code);
    return e;
  }
  static SyncError rollback() { return SyncError(Kind::kRollback, {}); }
  SyncError(VaultError vault) : kind_(Kind::kVault), vault_(std::move(vault)) {}

  Kind kind() const { return kind_; }
  // The HTTP status of a Server error (0 for the errors this client makes itself); 0 otherwise.
  std::uint16_t status() const { return status_; }
  // The machine-readable code of a Server error ("http" when the server sent none); empty
  // otherwise.
  const std::string& code() const { return code_; }
  // The carried text: the Network description or the Server message.
  const std::string& text() const { return text_; }
  // The wrapped vault error; present only for the Vault variant.
  const std::optional<VaultError>& vault() const { return vault_; }

  // The display form shown to the user and written to the log.
  std::string message() const;

  friend bool operator==(const SyncError&, const SyncError&) = default;

 private:
  SyncError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::uint16_t status_ = 0;
  std::string code_;
  std::string text_;
  std::optional<VaultError> vault_;
};

template <class T>
using SyncResult = Result<T, SyncError>;

}  // namespace qm::core::sync
