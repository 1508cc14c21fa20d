/*
 * Turns the kind of a JSON write failure into fixed text for a message.
 */
#include "qm/core/json/json_write_error.h"

namespace qm::core {

std::string JsonWriteError::message() const {
  switch (kind_) {
    case Kind::kInvalidPathUtf8:
      return "path contains invalid UTF-8 characters";
  }
  return "path contains invalid UTF-8 characters";
}

}  // namespace qm::core
