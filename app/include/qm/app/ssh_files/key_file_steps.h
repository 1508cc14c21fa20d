// app/ssh_files/key_file_steps.h — the single file steps of the key-file mode, shared by its
// write pass and by leaving the mode: digests of what is on disk, moving a user's file aside,
// writing a key file, removing a file of ours only while it is unchanged, and putting a backup
// back. Each failure is a problem text for the user; none throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qm/app/ssh_files/key_files_manifest.h"
#include "qm/app/ssh_files/ssh_file_error.h"

namespace qm::app {

// The path with ".pub" appended to its last component.
std::filesystem::path ssh_pub_path(const std::filesystem::path& path);
// Whether the file system has an entry at the path (a link counts, followed or not).
bool path_present(const std::filesystem::path& path);
// sha256_hex of the whole file (links followed); none when nothing is at the path, and the
// empty text (no digest) when what is there is no regular file or cannot be read.
std::optional<std::string> file_sha256_hex(const std::filesystem::path& path);

// The first free backup name of the path for the pass's time stamp:
// "<path>.bak-quivermarsh-<stamp>", then "…-<stamp>-2", "-3", …; free means neither the name
// nor the name with ".pub" exists.
std::filesystem::path backup_name(const std::filesystem::path& path, std::string_view stamp);

// Moves the file at path and its ".pub" (whichever exist) to the backup name and answers the
// record; a failed move puts back what had moved and fails as kBackupFailed.
Result<KeyFileBackup, SshFileError> move_aside(const std::filesystem::path& path,
                                               std::string_view stamp);

// A file of ours that is gone stale: deleted only while its content is what we wrote (its
// ".pub" likewise); a changed or undeletable file gives the problem text.
std::optional<std::string> remove_written(const WrittenKeyFile& written);
// A backup put back where it came from unless something stands there now.
std::optional<std::string> restore_backup(const KeyFileBackup& backup);

}  // namespace qm::app
