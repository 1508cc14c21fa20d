/*
 * Gives each key of a list a file name that no other key of that list gets. The first key of a
 * type takes the type's default name; later ones, and types without a default, get a name built
 * from the key's own name or else its fingerprint. Results keep the order of the input, so that
 * order decides who gets the default.
 */
#include "qm/ssh/identity_files.h"

#include <algorithm>

#include "qm/ssh/key_file_name.h"

namespace qm::ssh {
namespace {

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Skips the "+" and "/" of base64, as a slash would split the path: "SHA256:ab+/cdEFgh1" gives
// "abcdEFgh".
std::string fingerprint_suffix(std::string_view fingerprint) {
  constexpr std::string_view kPrefix = "SHA256:";
  while (fingerprint.starts_with(kPrefix))
    fingerprint.remove_prefix(kPrefix.size());
  std::string out;
  for (const char c : fingerprint) {
    if (out.size() == 8)
      break;
    if (ascii_alnum(c))
      out.push_back(c);
  }
  return out;
}

}  // namespace

bool is_default_identity_name(std::string_view file_name) {
  return std::find(kDefaultIdentityNames.begin(), kDefaultIdentityNames.end(), file_name) !=
         kDefaultIdentityNames.end();
}

std::optional<std::string_view> default_identity_name(KeyType type) {
  switch (type) {
    case KeyType::kDsa:
      return "id_dsa";
    case KeyType::kEcdsaP256:
    case KeyType::kEcdsaP384:
    case KeyType::kEcdsaP521:
      return "id_ecdsa";
    case KeyType::kEd25519:
      return "id_ed25519";
    case KeyType::kRsa:
      return "id_rsa";
    case KeyType::kSkEcdsa:
      return "id_ecdsa_sk";
    case KeyType::kSkEd25519:
      return "id_ed25519_sk";
    case KeyType::kOther:
      break;
  }
  return std::nullopt;
}

std::vector<std::string> key_file_names(const std::vector<KeyFileNaming>& keys) {
  std::vector<std::string> taken;
  const auto is_taken = [&taken](const std::string& name) {
    return std::find(taken.begin(), taken.end(), name) != taken.end();
  };
  for (const KeyFileNaming& key : keys) {
    const auto preferred = default_identity_name(key.type);
    if (preferred && !is_taken(std::string(*preferred))) {
      taken.emplace_back(*preferred);
      continue;
    }
    std::string suffix = ssh_key_name_slug(key.name);
    if (suffix.empty())
      suffix = fingerprint_suffix(key.fingerprint);
    const std::string first = std::string(preferred.value_or("id_key")) + "_" + suffix;
    std::string candidate = first;
    // Default names stay reserved even while free: a second ECDSA key named "sk" would become
    // "id_ecdsa_sk", which belongs to another type, so it gets "-2" if that name is listed.
    for (int counter = 2; is_taken(candidate) || is_default_identity_name(candidate); ++counter)
      candidate = first + "-" + std::to_string(counter);
    taken.push_back(std::move(candidate));
  }
  return taken;
}

}  // namespace qm::ssh
