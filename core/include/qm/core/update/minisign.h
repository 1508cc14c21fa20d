// core/update/minisign.h — verifying update packages signed with minisign: the public-key and
// signature files (each handed over as base64 of the file's text), the legacy "Ed" and the
// prehashed "ED" (BLAKE2b-512) signatures, the key id, the global signature over signature and
// trusted comment, and the version the trusted comment names.
//
// Failures are MinisignErrors, whose texts the updater shows inside its own message.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/update/minisign_error.h"

namespace qm::core {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the data
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Base64 of a public-key file: an untrusted-comment line and the key line.
Result<MinisignPublicKey, MinisignError> minisign_public_key(std::string_view base64_file);

// Base64 of a signature file: untrusted comment, signature line, trusted comment, global
// signature line.
Result<MinisignSignature, MinisignError> minisign_signature(std::string_view base64_file);

// Checks the key id, the signature over the data and then the global signature, so that the
// trusted comment is believed only once it is known to come from the key.
Result<void, MinisignError> minisign_verify(const MinisignPublicKey& key,
                                            const MinisignSignature& signature,
                                            std::span<const std::uint8_t> data);

// The first tab-separated field of the trusted comment that begins "version:" must name the
// announced version: leading "v"s ignored, compared as versions when both read as such, else as
// text.
Result<void, MinisignError> minisign_signed_version(std::string_view trusted_comment,
                                                    std::string_view announced);

// The whole check of a downloaded package: key, signature, data, then the signed version.
Result<void, MinisignError> verify_signed_package(std::string_view base64_public_key,
                                                  std::string_view base64_signature,
                                                  std::span<const std::uint8_t> data,
                                                  std::string_view announced_version);

}  // namespace qm::core
