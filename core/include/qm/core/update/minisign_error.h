// core/update/minisign_error.h — why a signed update package was refused. The texts are the
// English sentences the updater shows inside its own message; a version that does not match
// names both versions.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace qm::core {

inline constexpr std::string_view kMinisignBadEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kMinisignVerifyFailed = "The signature verification failed";
inline constexpr std::string_view kMinisignOtherKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kMinisignUnexpectedAlgorithm = "Unexpected signature algorithm";
inline constexpr std::string_view kMinisignUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kMinisignNotBase64 =
    "The signature is not valid base64 text: it must be the contents of the .sig file, encoded "
    "in base64";
inline constexpr std::string_view kMinisignNoSignedVersion =
    "The update signature does not specify the version it was signed for, which "
    "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
    "`requireSignedVersion`.";

class MinisignError {
 public:
  enum class Kind {
    kBadEncoding,           // kMinisignBadEncoding
    kVerifyFailed,          // kMinisignVerifyFailed
    kOtherKey,              // kMinisignOtherKey
    kUnexpectedAlgorithm,   // kMinisignUnexpectedAlgorithm
    kUnsupportedAlgorithm,  // kMinisignUnsupportedAlgorithm
    kNotBase64,             // kMinisignNotBase64
    kNoSignedVersion,       // kMinisignNoSignedVersion
    kOtherVersion,          // "The update was signed for version …" naming both versions
  };

  // Every kind but kOtherVersion.
  MinisignError(Kind kind) : kind_(kind) {}
  static MinisignError other_version(std::string signed_version, std::string announced) {
    MinisignError error(Kind::kOtherVersion);
    error.signed_version_ = std::move(signed_version);
    error.announced_ = std::move(announced);
    return error;
  }

  Kind kind() const { return kind_; }
  std::string text() const;

  friend bool operator==(const MinisignError&, const MinisignError&) = default;

 private:
  Kind kind_;
  std::string signed_version_;  // kOtherVersion: the version the trusted comment names
  std::string announced_;       // kOtherVersion: the version the update endpoint announced
};

}  // namespace qm::core
