// app/sync/vault_move_error.h — why moving a vault's files stopped: the folder of the target
// could not be made, or one part could not be renamed; either names the paths and carries the
// system's text.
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

  static VaultMoveError folder(std::filesystem::path folder, std::string system_text) {
    return {Kind::kFolder, std::move(folder), {}, std::move(system_text)};
  }
  static VaultMoveError rename(std::filesystem::path from, std::filesystem::path to,
                               std::string system_text) {
    return {Kind::kRename, std::move(from), std::move(to), std::move(system_text)};
  }

  Kind kind() const { return kind_; }
  std::string text() const;

 private:
  VaultMoveError(Kind kind, std::filesystem::path from, std::filesystem::path to,
                 std::string system_text)
      : kind_(kind), from_(std::move(from)), to_(std::move(to)), system_(std::move(system_text)) {}

  Kind kind_;
  std::filesystem::path from_;  // the folder (kFolder) or the renamed part
  std::filesystem::path to_;    // kRename: the part's new name
  std::string system_;
};

}  // namespace qm::app
