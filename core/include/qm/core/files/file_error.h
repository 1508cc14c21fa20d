// core/files/file_error.h — the error of the file store and of the blocking work of the file
// commands: sealing, reading, exporting and transferring content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/result.h"
#include "qm/core/sync/sync_error.h"
#include "qm/core/util/replace_target.h"
#include "qm/core/vault_error.h"

namespace qm::core {

class FileError {
 public:
  // The order is the variant's number and is kept stable.
  enum class Kind : std::uint8_t {
    kTooLarge = 0,   // the content is over 200 MiB, or a derived image over one chunk
    kNotLocal = 1,   // a blob file of the content is not on this machine
    kIntegrity = 2,  // the content's length or digest is not what its item records
    kCancelled = 3,
    kIo = 4,              // an operating-system failure; carries its errno
    kCrypto = 5,          // a blob that does not open; carries the CryptoError
    kVault = 6,           // carries the VaultError
    kSync = 7,            // carries the SyncError
    kNotReplaceable = 8,  // the export's target is a folder, device, FIFO or socket; carries
                          // the ReplaceRefusal
  };

  FileError(Kind kind) : kind_(kind) {}
  FileError(CryptoError crypto) : kind_(Kind::kCrypto), cause_(crypto) {}
  FileError(VaultError vault) : kind_(Kind::kVault), cause_(std::move(vault)) {}
  FileError(sync::SyncError sync) : kind_(Kind::kSync), cause_(std::move(sync)) {}
  FileError(ReplaceRefusal refusal) : kind_(Kind::kNotReplaceable), cause_(std::move(refusal)) {}
  // `error` is the errno of the failed system call; its text is made when the error is told.
  static FileError io_errno(int error) {
    FileError e(Kind::kIo);
    e.cause_ = error;
    return e;
  }

  // A blob write's failure: the system's errno, the random source, or an id that is not one.
  static FileError of_blob_write(VaultError error);

  Kind kind() const { return kind_; }
  // The carried error of Crypto, Vault, Sync and NotReplaceable; meaningless for the other
  // variants.
  CryptoError crypto() const;
  const VaultError& vault() const { return std::get<VaultError>(cause_); }
  const sync::SyncError& sync() const { return std::get<sync::SyncError>(cause_); }
  const ReplaceRefusal& refusal() const { return std::get<ReplaceRefusal>(cause_); }
  // The errno of Io; 0 for the other variants.
  int os_errno() const;
  // The system's text of Io's errno; empty for the other variants.
  std::string io_text() const;

  // The fixed text of the variant, with the system's text of Io or the carried error's message.
  std::string message() const;

  friend bool operator==(const FileError&, const FileError&) = default;

 private:
  Kind kind_;
  std::variant<std::monostate, int, CryptoError, VaultError, sync::SyncError, ReplaceRefusal>
      cause_;
};

template <class T>
using FileResult = Result<T, FileError>;

}  // namespace qm::core
