// ssh/identity_files.h — the identity file names OpenSSH tries by itself, and the file names the
// key-file mode gives a list of keys: the first key of each algorithm takes its default name,
// later ones the default name with a suffix made from the key's name.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/ssh/public_key.h"

namespace qm::ssh {

// The seven names OpenSSH looks for in ~/.ssh without configuration, in its own order.
inline constexpr std::array<std::string_view, 7> kDefaultIdentityNames = {
    "id_rsa", "id_ecdsa", "id_ecdsa_sk", "id_ed25519", "id_ed25519_sk", "id_xmss", "id_dsa"};

bool is_default_identity_name(std::string_view file_name);

// The default file name of the algorithm; none for an algorithm OpenSSH has no default for.
std::optional<std::string_view> default_identity_name(KeyType type);

// What naming needs of one key.
struct KeyFileNaming {
  KeyType type = KeyType::kOther;
  std::string name;
  std::string fingerprint;
};

// One file name per key, in key order, all different: the algorithm's default name when it is
// still free, else "<default or id_key>_<suffix>" with the suffix the name's file-name slug
// (or, when that is empty, the first 8 ASCII letters and digits of the fingerprint after
// "SHA256:"), and "-2", "-3", … appended while that is taken or a default name.
std::vector<std::string> key_file_names(const std::vector<KeyFileNaming>& keys);

}  // namespace qm::ssh
