// ssh/key_scan.h — the scan of a key folder for files that look like importable private keys.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::ssh {

// One candidate key file; members in the order of its JSON record.
struct ScannedKeyFile {
  std::string path;       // the file's full path as display text
  std::string file_name;  // the entry's name, invalid UTF-8 replaced by U+FFFD
  bool encrypted = false;
  std::optional<std::string> algorithm;
  std::optional<std::string> fingerprint;
  std::optional<std::string> comment;
  std::optional<std::string> problem;  // why the file would not be imported

  friend bool operator==(const ScannedKeyFile&, const ScannedKeyFile&) = default;
};

// Files larger than this are not examined.
inline constexpr std::uintmax_t kMaxScannedKeyFile = 65536;

// The candidate key files of one folder, sorted by file name (UTF-8 bytes, stable). Skips
// symbolic links, folders, files over 64 KiB, ".pub" files, known_hosts, known_hosts.old,
// authorized_keys, config, and files that do not look like private keys. Never fails: a folder
// that cannot be listed gives an empty list, and unreadable entries are left out.
std::vector<ScannedKeyFile> scan_key_dir(const std::filesystem::path& dir);

}  // namespace qm::ssh
