/*
 * Turns a ReplaceError into one English line. Three kinds name the step, the path and the system's
 * description of the stored errno; the staging folder kind returns a fixed sentence without
 * either.
 */
#include "qm/app/updater/replace_error.h"

#include <cstring>
#include <string_view>

namespace qm::app {

std::string ReplaceError::text() const {
  std::string_view step;
  switch (kind_) {
    case Kind::kStagingFolder:
      return "failed to create temporary directory";
    case Kind::kCreate:
      step = "failed to create";
      break;
    case Kind::kWrite:
      step = "failed to write";
      break;
    case Kind::kReplace:
      step = "failed to replace";
      break;
  }
  return std::string(step) + " " + path_.string() + ": " + std::strerror(errno_);
}

}  // namespace qm::app
