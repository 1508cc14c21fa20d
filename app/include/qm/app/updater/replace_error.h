// app/updater/replace_error.h — why the program file could not be replaced: the step that
// failed, the path it worked on and the system's text of its error number, in the English the
// updater's messages carry.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace qm::app {

class ReplaceError {
 public:
  enum class Kind {
    kStagingFolder,  // "failed to create temporary directory"
    kCreate,         // "failed to create <file>: " and the system's text
    kWrite,          // "failed to write <file>: " and the system's text
    kReplace,        // "failed to replace <target>: " and the system's text
  };

  static ReplaceError staging_folder() { return {Kind::kStagingFolder, {}, 0}; }
  // A failed step on the path, with the error number it left.
  static ReplaceError step(Kind kind, std::filesystem::path path, int error_number) {
    return {kind, std::move(path), error_number};
  }

  Kind kind() const { return kind_; }
  std::string text() const;

 private:
  ReplaceError(Kind kind, std::filesystem::path path, int error_number)
      : kind_(kind), path_(std::move(path)), errno_(error_number) {}

  Kind kind_;
  std::filesystem::path path_;
  int errno_;
};

}  // namespace qm::app
