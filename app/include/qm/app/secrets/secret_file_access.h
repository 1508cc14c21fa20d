// app/secrets/secret_file_access.h — the only ways the secret-file code touches a working copy:
// the guard that keeps a stored relative path inside it, the check that git ignores the file,
// the bounded read and the replacing write.
//
// Paths stored in the vault may come from another device, so every step walks the folders one
// descriptor at a time without following links: a folder swapped for a link after the guard
// looked cannot redirect a read or a write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/secrets/secret_file_error.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::app {

// A secret file holds at most this many bytes.
inline constexpr std::uint64_t kSecretFileLimit = 262'144;

// A relative path that passed the guard, split into its segments (at least one).
struct SecretTarget {
  std::filesystem::path repo_dir;
  std::vector<std::string> segments;
  std::filesystem::path full() const;
};

// Refuses, with the texts the user sees: an empty path, NUL, ":", "\" or a control character,
// a leading "/", an empty, "." or ".." segment ("路径不安全：<path>"); an existing segment
// that is a symbolic link ("路径经过符号链接，不处理：<path>"); an existing folder as the target
// ("目标是一个目录：<path>"). Parts that do not exist yet pass; the repository folder itself is
// not inspected.
Result<SecretTarget, SecretFileError> secret_path_guard(const std::filesystem::path& repo_dir,
                                                        std::string_view relative);

struct DiskSecretFile {
  SecretBytes content;
  std::string sha256;
  std::optional<std::uint32_t> mode;        // permission bits
  std::optional<std::int64_t> modified_ms;  // last write, milliseconds since the Unix epoch
};

// The file, or none when it (or a folder on its way) does not exist. Refuses a file over
// kSecretFileLimit ("文件超过 256 KB"), a link or anything but a regular file, and a failing
// read ("读取失败：<system text>").
Result<std::optional<DiskSecretFile>, SecretFileError> secret_file_read(const SecretTarget& target);

// Success when git ignores the path; else "没有被 git 忽略，…" or "无法确认是否被 git 忽略：…".
Result<void, SecretFileError> secret_ignore_check(const std::filesystem::path& repo_dir,
                                                  std::string_view relative);

struct SecretWriteError {
  // The target no longer held what the caller expected: nothing was written.
  bool changed = false;
  std::string text;
};

// What a write must find at the target just before it replaces it.
struct SecretExpectation {
  std::optional<std::string> sha256;  // none: the file must still be absent
};

// The test seam of the write: runs after the temporary file is complete, before the target is
// checked and replaced; a text fails the write there.
using SecretWriteFault = std::function<std::optional<std::string>(const SecretTarget&)>;

// Replaces the target in one step: missing folders are created, the content goes into a new
// temporary sibling (mode 0600, or `mode` & 0777 when given), is flushed and renamed over the
// target inside the final folder, and the folder is flushed. With an expectation the target is
// read again first and nothing is written when it changed (`changed`). Failures: "创建目录失败：…",
// "写入失败：…", the guard's link text; the old target stays and no temporary file is left,
// except when the folder cannot be flushed after the rename ("写入失败：…" too): the target then
// holds the new content, which a crash may undo.
Result<void, SecretWriteError> secret_file_write(const SecretTarget& target,
                                                 std::span<const std::uint8_t> content,
                                                 std::optional<std::uint32_t> mode,
                                                 const std::optional<SecretExpectation>& expect,
                                                 const SecretWriteFault& fault = {});

}  // namespace qm::app
