// ssh/bcrypt_pbkdf.h — the bcrypt_pbkdf key derivation that OpenSSH uses to encrypt private keys.
#pragma once

#include <cstdint>
#include <span>

namespace qm::ssh {

// Fills out with bcrypt_pbkdf(password, salt, rounds) as OpenBSD defines it. Returns false, with
// out zeroed, when rounds is 0, the salt is empty or out is empty or longer than 1024 bytes.
// The password may be empty (OpenSSH never asks for that, but the function is total).
bool bcrypt_pbkdf(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                  std::uint32_t rounds, std::span<std::uint8_t> out);

}  // namespace qm::ssh
