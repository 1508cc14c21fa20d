// app/sync/vault_move_error.h — why moving a vault's files stopped: the folder of the target
// could not be made, or one part could not be renamed; either names the paths and keeps the
// system's error number, whose text is made when the error is shown.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace qm::app {

class VaultMoveError {
 public:
  enum class Kind {
    kFolder,  // "<folder>：" and the system's text
    kRename,  // "<from> → <to>：" and the system's text
  };

  static VaultMoveError folder(std::filesystem::path folder, int error_number) {
    return {Kind::kFolder, std::move(folder), {}, error_number};
  }
  static VaultMoveError rename(std::filesystem::path from, std::filesystem::path to,
                               int error_number) {
    return {Kind::kRename, std::move(from), std::move(to), error_number};
  }

  Kind kind() const { return kind_; }
  int error_number() const { return errno_; }
  std::string text() const;

 private:
  VaultMoveError(Kind kind, std::filesystem::path from, std::filesystem::path to, int error_number)
      : kind_(kind), from_(std::move(from)), to_(std::move(to)), errno_(error_number) {}

  Kind kind_;
  std::filesystem::path from_;  // the folder (kFolder) or the renamed part
  std::filesystem::path to_;    // kRename: the part's new name
  int errno_;
};

}  // namespace qm::app
