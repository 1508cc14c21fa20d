// app/files/import_error.h — why one file of an import was not stored. The file's result
// carries its text; the kinds of our own have fixed texts, an unreadable file keeps the errno,
// and a refusal of the vault, the blob store or the random source keeps that refusal itself,
// told as every file command tells it.
#pragma once

#include <string>
#include <variant>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/files/file_error.h"
#include "qm/core/vault_error.h"

namespace qm::app {

class ImportError {
 public:
  enum class Kind {
    kUnreadable,  // "无法读取：" and the system's text of the errno
    kNotAFile,    // "不是文件"
    kTooLarge,    // "超过 200 MB 上限"
    kStore,       // the store's own text
  };

  // `error` is the errno of the failed read or status of the file.
  static ImportError unreadable(int error) { return {Kind::kUnreadable, error}; }
  static ImportError not_a_file() { return {Kind::kNotAFile, {}}; }
  static ImportError too_large() { return {Kind::kTooLarge, {}}; }
  // The blob store's failure, told as cmd_error_from_file tells it.
  static ImportError store(core::FileError error) { return {Kind::kStore, std::move(error)}; }
  // The vault's refusal, told as cmd_error_from_core tells it.
  static ImportError store(core::VaultError error) { return {Kind::kStore, std::move(error)}; }
  // The random source's failure (the file's id or key), told with its own text.
  static ImportError store(core::CryptoError error) { return {Kind::kStore, error}; }
  // A failure of sealing the content: a failed read of the file is unreadable with its errno;
  // every other failure is the blob store's.
  static ImportError sealing(const core::FileError& error, bool reading);

  Kind kind() const { return kind_; }
  // The text the file's result carries.
  std::string text() const;

  friend bool operator==(const ImportError&, const ImportError&) = default;

 private:
  // The errno (kUnreadable) or the store's refusal (kStore).
  using Cause =
      std::variant<std::monostate, int, core::FileError, core::VaultError, core::CryptoError>;

  ImportError(Kind kind, Cause cause) : kind_(kind), cause_(std::move(cause)) {}

  std::string store_text() const;

  Kind kind_;
  Cause cause_;
};

}  // namespace qm::app
