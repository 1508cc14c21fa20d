// ssh/key_file_name.h — the file names SSH key files are given.
#pragma once

#include <string>
#include <string_view>

namespace qm::ssh {

// The key name reduced to a file-name part: every character other than an ASCII letter, digit,
// "." or "_" becomes one "-" (runs are kept), then the "-" at both ends are removed; may be
// empty.
std::string ssh_key_name_slug(std::string_view name);

// "id_" + the algorithm text's first white-space-separated word in full lower case ("key" when
// it has none) + "_" + the slug of the name when that is not empty: "id_ed25519_My-Key".
std::string ssh_key_file_name(std::string_view algorithm, std::string_view name);

}  // namespace qm::ssh
