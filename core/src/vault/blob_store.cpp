#include "qm/core/vault/blob_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::core {
namespace {

VaultError io_error(int error) {
  return VaultError::io(std::strerror(error));
}

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

DbResult<void> write_all(int fd, ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return io_error(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);  // the rename is already done; a failed flush leaves it as durable as it is
    ::close(fd);
  }
}

}  // namespace

std::optional<std::filesystem::path> blob_path(const std::filesystem::path& blob_dir,
                                               std::string_view blob_id) {
  if (blob_id.empty() || blob_id == "." || blob_id == ".." ||
      blob_id.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return std::nullopt;
  const bool short_or_split =
      blob_id.size() < 2 || (blob_id.size() > 2 && is_continuation(blob_id[2]));
  const std::string folder = short_or_split ? "00" : std::string(blob_id.substr(0, 2));
  // A two-byte prefix of "." or ".." would name the blob folder itself or its parent.
  if (folder == "..")
    return std::nullopt;
  return blob_dir / folder / std::string(blob_id);
}

DbResult<void> blob_write(const std::filesystem::path& blob_dir, std::string_view blob_id,
                          ByteView bytes) {
  const auto path = blob_path(blob_dir, blob_id);
  if (!path)
    return VaultError::io("blob id is not a file name");
  std::error_code ec;
  std::filesystem::create_directories(path->parent_path(), ec);
  if (ec)
    return VaultError::io(ec.message());
  std::filesystem::path part = *path;
  part += ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return io_error(errno);
  DbResult<void> written = write_all(fd, bytes);
  if (written.ok() && ::fsync(fd) != 0)
    written = io_error(errno);
  ::close(fd);
  if (written.ok() && ::rename(part.c_str(), path->c_str()) != 0)
    written = io_error(errno);
  if (!written.ok()) {
    ::unlink(part.c_str());
    return written;
  }
  sync_folder(path->parent_path());
  return {};
}

void blob_remove(const std::filesystem::path& blob_dir, std::string_view blob_id) {
  if (const auto path = blob_path(blob_dir, blob_id))
    ::unlink(path->c_str());  // a file already gone is what the caller wants
}

bool blob_exists(const std::filesystem::path& blob_dir, std::string_view blob_id) {
  const auto path = blob_path(blob_dir, blob_id);
  std::error_code ec;
  return path && std::filesystem::is_regular_file(*path, ec);
}

DbResult<Bytes> blob_read(const std::filesystem::path& blob_dir, std::string_view blob_id) {
  const auto path = blob_path(blob_dir, blob_id);
  if (!path)
    return VaultError::io("blob id is not a file name");
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return io_error(errno);
  Bytes out;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      const int error = errno;
      ::close(fd);
      return io_error(error);
    }
    if (n == 0)
      break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return out;
}

DbResult<std::vector<std::string>> blob_ids_for_item(Db& db, std::string_view file_item_id) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare("SELECT blob_id FROM blobs WHERE file_item_id = ?1"));
  QM_TRY(stmt.bind(1, file_item_id));
  std::vector<std::string> ids;
  for (;;) {
    QM_TRY_ASSIGN(const bool row, stmt.step());
    if (!row)
      return ids;
    QM_TRY_ASSIGN(std::string id, stmt.text(0));
    ids.push_back(std::move(id));
  }
}

DbResult<void> blob_rows_delete_for_item(Db& db, std::string_view file_item_id) {
  QM_TRY(db_run(db, "DELETE FROM blobs WHERE file_item_id = ?1", file_item_id));
  return {};
}

}  // namespace qm::core
