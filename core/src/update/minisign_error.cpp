/*
 * Maps each minisign failure kind to its message. Most kinds return a fixed constant; a version
 * mismatch instead leaves the switch and builds a text from the two versions stored in the error.
 */
#include "qm/core/update/minisign_error.h"

namespace qm::core {

std::string MinisignError::text() const {
  switch (kind_) {
    case Kind::kBadEncoding:
      return std::string(kMinisignBadEncoding);
    case Kind::kVerifyFailed:
      return std::string(kMinisignVerifyFailed);
    case Kind::kOtherKey:
      return std::string(kMinisignOtherKey);
    case Kind::kUnexpectedAlgorithm:
      return std::string(kMinisignUnexpectedAlgorithm);
    case Kind::kUnsupportedAlgorithm:
      return std::string(kMinisignUnsupportedAlgorithm);
    case Kind::kNotBase64:
      return std::string(kMinisignNotBase64);
    case Kind::kNoSignedVersion:
      return std::string(kMinisignNoSignedVersion);
    // Only this kind uses signed_version_ and announced_, in the sentence below.
    case Kind::kOtherVersion:
      break;
  }
  return "The update was signed for version " + signed_version_ +
         " but the update endpoint announced version " + announced_ +
         ". The endpoint response may have been tampered with to force installing a different "
         "release.";
}

}  // namespace qm::core
