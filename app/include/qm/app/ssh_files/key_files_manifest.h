// app/ssh_files/key_files_manifest.h — "ssh-files.json" in the data folder: every private-key
// file the key-file mode wrote into ~/.ssh with the digests of what it wrote, and every file of
// the user's it moved aside to make room. It is what tells our files from the user's, notices
// the user's edits, and lets leaving the mode undo everything.
//
// Pretty JSON with two-space indentation and no trailing newline, written 0600 through
// "ssh-files.json.tmp"; an empty manifest is not written, the file is deleted instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm/app/ssh_files/ssh_file_error.h"
#include "qm/core/json/json_write_error.h"
#include "qm/core/result.h"

namespace qm::app {

inline constexpr std::string_view kKeyFilesManifest = "ssh-files.json";
inline constexpr std::string_view kKeyFilesManifestTemp = "ssh-files.json.tmp";

// One private-key file the program wrote.
struct WrittenKeyFile {
  std::filesystem::path path;
  std::string key_id;
  std::string name;
  std::string fingerprint;
  std::string sha256;      // of the private-key file as written
  std::string pub_sha256;  // of its ".pub" file as written
  friend bool operator==(const WrittenKeyFile&, const WrittenKeyFile&) = default;
};

// One file of the user's moved aside: from path to backup (and path.pub to backup.pub).
struct KeyFileBackup {
  std::filesystem::path path;
  std::filesystem::path backup;
  friend bool operator==(const KeyFileBackup&, const KeyFileBackup&) = default;
};

struct KeyFilesManifest {
  std::vector<WrittenKeyFile> files;
  std::vector<KeyFileBackup> backups;
  bool empty() const { return files.empty() && backups.empty(); }
  friend bool operator==(const KeyFilesManifest&, const KeyFilesManifest&) = default;
};

// The manifest's text; fails when a path is not valid UTF-8.
Result<std::string, core::JsonWriteError> key_files_manifest_json(const KeyFilesManifest& manifest);
// Reads a manifest: one JSON value with white space around it at most, each record an object
// (exact names, unknown members skipped, none repeated or missing, no null) or an array of its
// values in member order. Fails as kUnreadable with the reader's text.
Result<KeyFilesManifest, SshFileError> key_files_manifest_read(std::string_view text);

// What the data folder holds: no manifest (nothing was written), a manifest, or a file that
// exists but does not read, which must stay as it is and stop every change of ~/.ssh, since
// reading it as empty would leave our private keys behind and the user's files in backups.
struct ManifestUnreadable {
  std::string problem;
};
using LoadedManifest = std::variant<KeyFilesManifest, ManifestUnreadable>;

std::filesystem::path key_files_manifest_path(const std::filesystem::path& data_dir);
LoadedManifest key_files_manifest_load(const std::filesystem::path& data_dir);
// Writes the manifest (0600, through its temporary file), or deletes the file when the manifest
// is empty (a missing file is no failure). Fails as kManifestNotSaved with the system's text.
Result<void, SshFileError> key_files_manifest_save(const std::filesystem::path& data_dir,
                                                   const KeyFilesManifest& manifest);

}  // namespace qm::app
