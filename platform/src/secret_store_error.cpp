/*
 * Builds the message for a secret store error from its kind, putting the detail after a fixed
 * lead-in. kNoEntry leaves the detail out, and a value outside the enum yields the bare detail.
 */
#include "qm/platform/secret_store.h"

namespace qm::platform {

std::string SecretStoreError::message() const {
  switch (kind_) {
    case Kind::kPlatformFailure:
      return "Platform secure storage failure: " + detail_;
    case Kind::kNoStorageAccess:
      return "Couldn't access platform secure storage: " + detail_;
    case Kind::kNoEntry:
      return "No matching entry found in secure storage";
    case Kind::kBadEncoding:
      return "Data is not in the expected format: " + detail_;
    case Kind::kInvalid:
      return "Attribute is invalid: " + detail_;
    case Kind::kNoDefaultStore:
      return "No default credential store is available: " + detail_;
  }
  return detail_;
}

}  // namespace qm::platform
