#include "qm/app/ssh_files/key_file_steps.h"

#include <cstdio>
#include <cstring>
#include <system_error>

#include "qm/core/util/file_read.h"
#include "qm/core/util/sha256.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// Key files we write are a few kilobytes; anything far longer is not one of ours.
constexpr std::size_t kMaxKeyFileRead = 1024 * 1024;

// The error number of a failed rename; 0 when it succeeded.
int rename_error(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec.value();
}

}  // namespace

fs::path ssh_pub_path(const fs::path& path) {
  fs::path pub = path;
  pub += ".pub";
  return pub;
}

bool path_present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::optional<std::string> file_sha256_hex(const fs::path& path) {
  auto text = read_secret_file(path, kMaxKeyFileRead, FileLinks::kFollow);
  if (text.ok())
    return sha256_hex(text->view());
  if (text.error().kind == FileReadError::Kind::kMissing)
    return std::nullopt;
  // Something stands there that is not a key file we could have written: no digest of ours
  // is empty, so it reads as changed and is kept.
  return std::string();
}

fs::path backup_name(const fs::path& path, std::string_view stamp) {
  const std::string first = path.string() + ".bak-quivermarsh-" + std::string(stamp);
  fs::path candidate = first;
  for (int counter = 2; path_present(candidate) || path_present(ssh_pub_path(candidate)); ++counter)
    candidate = first + "-" + std::to_string(counter);
  return candidate;
}

Result<KeyFileBackup, SshFileError> move_aside(const fs::path& path, std::string_view stamp) {
  const fs::path backup = backup_name(path, stamp);
  const auto failed = [&path](int error) { return SshFileError::backup_failed(path, error); };
  const bool moved_key = path_present(path);
  if (moved_key) {
    if (const int error = rename_error(path, backup); error != 0)
      return fail(failed(error));
  }
  if (path_present(ssh_pub_path(path))) {
    if (const int error = rename_error(ssh_pub_path(path), ssh_pub_path(backup)); error != 0) {
      // Both files move or neither, so that the record tells where each one is.
      if (moved_key)
        (void)rename_error(backup, path);
      return fail(failed(error));
    }
  }
  return KeyFileBackup{path, backup};
}

std::optional<std::string> remove_written(const WrittenKeyFile& written) {
  const auto digest = file_sha256_hex(written.path);
  if (digest && *digest != written.sha256)
    return written.path.string() + " 写入后被改动过，没有删除";
  if (digest) {
    std::error_code ec;
    fs::remove(written.path, ec);
    if (ec)
      return "删除 " + written.path.string() + " 失败：" + ec.message();
  }
  const fs::path pub = ssh_pub_path(written.path);
  if (file_sha256_hex(pub) == written.pub_sha256) {
    std::error_code ignored;
    fs::remove(pub, ignored);
  }
  return std::nullopt;
}

std::optional<std::string> restore_backup(const KeyFileBackup& backup) {
  if (path_present(backup.path) || path_present(ssh_pub_path(backup.path)))
    return backup.path.string() + " 已经有别的文件，原来的文件留在备份 " + backup.backup.string();
  const std::pair<fs::path, fs::path> moves[] = {
      {backup.backup, backup.path},
      {ssh_pub_path(backup.backup), ssh_pub_path(backup.path)},
  };
  for (const auto& [from, to] : moves) {
    if (!path_present(from))
      continue;
    if (const int error = rename_error(from, to); error != 0)
      return "放回 " + backup.path.string() + " 失败：" + std::strerror(error) + "，原来的文件在 " +
             backup.backup.string();
  }
  return std::nullopt;
}

}  // namespace qm::app
