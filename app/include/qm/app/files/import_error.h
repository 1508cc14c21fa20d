// app/files/import_error.h — why one file of an import was not stored. The file's result
// carries its text; the kinds of our own have fixed texts, a refusal of the vault, the blob store
// or the random source keeps the text that store gives, as every file command tells it.
#pragma once

#include <string>
#include <utility>

#include "qm/app/command/cmd_error.h"
#include "qm/core/files/file_error.h"

namespace qm::app {

class ImportError {
 public:
  enum class Kind {
    kUnreadable,  // "无法读取：" and the system's text
    kNotAFile,    // "不是文件"
    kTooLarge,    // "超过 200 MB 上限"
    kStore,       // the store's own text
  };

  static ImportError unreadable(std::string system_text) {
    return {Kind::kUnreadable, std::move(system_text)};
  }
  static ImportError not_a_file() { return {Kind::kNotAFile, {}}; }
  static ImportError too_large() { return {Kind::kTooLarge, {}}; }
  static ImportError store(std::string text) { return {Kind::kStore, std::move(text)}; }
  // A failure of sealing the content: a failed read of the file is unreadable with the system's
  // text; every other failure is the blob store's, told as cmd_error_from_file tells it.
  static ImportError sealing(const core::FileError& error, bool reading);

  Kind kind() const { return kind_; }
  // The text the file's result carries.
  std::string text() const;

  friend bool operator==(const ImportError&, const ImportError&) = default;

 private:
  ImportError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;  // the system's text (kUnreadable) or the store's (kStore)
};

}  // namespace qm::app
