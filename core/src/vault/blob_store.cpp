#include "qm/core/vault/blob_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <mutex>

#include "qm/core/crypto/random.h"
#include "qm/core/files/blob_id.h"
#include "qm/core/util/fan_out.h"
#include "qm/core/util/fd_write.h"
#include "qm/core/util/hex.h"
#include "qm/core/util/unique_fd.h"

namespace qm::core {
namespace {

constexpr mode_t kBlobFolderMode = 0700;

VaultError not_a_blob_id() {
  return VaultError::corrupt("chunks");
}

// Writers of one blob id take turns on one of these, chosen by the id's hash: a download and a
// read that fetches the same missing chunk then never race on the blob's name.
std::mutex& writer_turn(std::string_view blob_id) {
  static std::array<std::mutex, 64> turns;
  return turns[std::hash<std::string_view>{}(blob_id) % turns.size()];
}

// "<id>.<16 random hex digits>.part" beside the blob, created exclusively: no other writer,
// and no link planted under that name, can be opened by mistake.
Result<std::pair<int, std::filesystem::path>, VaultError> open_temporary(
    const std::filesystem::path& blob) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::array<std::uint8_t, 8> suffix{};
    QM_TRY(random_fill(suffix));
    std::filesystem::path part = blob;
    // Appended in steps: GCC 12 warns falsely (-Wrestrict) on a literal plus a string.
    part += ".";
    part += hex_encode(suffix);
    part += ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
      return std::pair{fd, part};
    if (errno != EEXIST)
      return VaultError::io(errno);
  }
  return VaultError::io(EEXIST);
}

int read_all(int fd, Bytes& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return errno;
  if (!S_ISREG(st.st_mode))
    return EINVAL;
  // Room beyond the size: the read that finds the end must not move a whole chunk to grow.
  out.reserve(static_cast<std::size_t>(st.st_size) + 65536);
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  for (;;) {
    if (done == out.size())
      out.resize(out.size() + 65536);  // the file grew since fstat
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (n == 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return 0;
}

}  // namespace

std::optional<std::filesystem::path> blob_path(const std::filesystem::path& blob_dir,
                                               std::string_view blob_id) {
  if (!blob_id_valid(blob_id))
    return std::nullopt;
  return blob_dir / std::string(blob_id.substr(0, 2)) / std::string(blob_id);
}

namespace {

enum class BlobFlush : std::uint8_t { kToDisk, kLeftToSystem };

bool folder_made(const std::filesystem::path& folder) {
  return ::mkdir(folder.c_str(), kBlobFolderMode) == 0 || errno == EEXIST;
}

// The sub-folder, and the blob directory above it, made with mode 0700 when missing: the sealed
// chunks are as private as the data folder they lie in. An existing sub-folder costs one mkdir.
DbResult<void> private_folder_made(const std::filesystem::path& blob_dir,
                                   const std::filesystem::path& sub_folder) {
  if (folder_made(sub_folder))
    return {};
  if (errno != ENOENT)
    return VaultError::io(errno);
  std::error_code ec;
  std::filesystem::create_directories(blob_dir.parent_path(), ec);
  if (ec)
    return VaultError::io(ec.value());  // the filesystem library's codes are errno values
  if (!folder_made(blob_dir) || !folder_made(sub_folder))
    return VaultError::io(errno);
  return {};
}

// The blob's path, its folder made when missing.
DbResult<std::filesystem::path> blob_path_made(const std::filesystem::path& blob_dir,
                                               std::string_view blob_id) {
  auto path = blob_path(blob_dir, blob_id);
  if (!path)
    return not_a_blob_id();
  QM_TRY(private_folder_made(blob_dir, path->parent_path()));
  return std::move(*path);
}

DbResult<void> write_blob_file(const std::filesystem::path& blob_dir, std::string_view blob_id,
                               ByteView bytes, BlobFlush flush) {
  QM_TRY_ASSIGN(const std::filesystem::path path, blob_path_made(blob_dir, blob_id));
  std::lock_guard turn(writer_turn(blob_id));
  QM_TRY_ASSIGN(const auto temporary, open_temporary(path));
  const auto& [fd, part] = temporary;
  const int write_error = fd_write_all(fd, bytes);
  DbResult<void> written = write_error == 0 ? DbResult<void>{} : VaultError::io(write_error);
  if (written.ok() && flush == BlobFlush::kToDisk && ::fsync(fd) != 0)
    written = VaultError::io(errno);
  ::close(fd);
  if (written.ok() && ::rename(part.c_str(), path.c_str()) != 0)
    written = VaultError::io(errno);
  if (!written.ok()) {
    ::unlink(part.c_str());
    return written;
  }
  // Until the folder is flushed the new name may not survive a crash; a blob that may vanish
  // must not be recorded in a row, so it is removed and the write fails.
  if (flush == BlobFlush::kToDisk)
    if (const int error = fd_sync_folder(path.parent_path()); error != 0) {
      ::unlink(path.c_str());
      return VaultError::io(error);
    }
  return {};
}

// Flushes waited for at once: the disk orders several better than one after another.
constexpr std::size_t kFlushHelpers = 3;

}  // namespace

// A blob of a batch: its temporary file, still open, and where it goes.
struct BlobBatch::Pending {
  UniqueFd fd;
  std::filesystem::path part;
  std::filesystem::path blob;
  std::string blob_id;
  bool renamed = false;
};

BlobBatch::BlobBatch(std::filesystem::path blob_dir) : blob_dir_(std::move(blob_dir)) {}

BlobBatch::~BlobBatch() {
  if (committed_)
    return;
  for (const Pending& p : pending_)
    ::unlink(p.renamed ? p.blob.c_str() : p.part.c_str());
}

DbResult<void> BlobBatch::add(std::string_view blob_id, ByteView bytes) {
  QM_TRY_ASSIGN(std::filesystem::path path, blob_path_made(blob_dir_, blob_id));
  QM_TRY_ASSIGN(auto temporary, open_temporary(path));
  Pending pending{UniqueFd(temporary.first), std::move(temporary.second), std::move(path),
                  std::string(blob_id)};
  if (const int error = fd_write_all(pending.fd.get(), bytes); error != 0) {
    ::unlink(pending.part.c_str());
    return VaultError::io(error);
  }
  // Only a start: the disk works on this blob while the next one is sealed. The flush of the
  // commit is what makes it durable, so a refusal here changes nothing.
  (void)::sync_file_range(pending.fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  pending_.push_back(std::move(pending));
  return {};
}

DbResult<void> BlobBatch::commit() {
  int flush_error = 0;
  fan_out(
      pending_.size(), kFlushHelpers + 1, TakeOrder::kListOrder,
      [&](std::size_t i) {
        Pending& p = pending_[i];
        if (::fsync(p.fd.get()) != 0)
          return errno;
        return p.fd.close() != 0 ? errno : 0;
      },
      [&](std::size_t, int error) {
        flush_error = error;
        return error == 0;
      });
  if (flush_error != 0)
    return VaultError::io(flush_error);
  std::vector<std::filesystem::path> folders;
  for (Pending& p : pending_) {
    std::lock_guard turn(writer_turn(p.blob_id));
    if (::rename(p.part.c_str(), p.blob.c_str()) != 0)
      return VaultError::io(errno);
    p.renamed = true;
    folders.push_back(p.blob.parent_path());
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  // A folder that cannot be flushed may lose its new names in a crash: the commit fails and
  // releasing the batch removes the renamed blobs. The folders are flushed several at once, as
  // the files are: the file system then writes their names out together.
  fan_out(
      folders.size(), kFlushHelpers + 1, TakeOrder::kListOrder,
      [&](std::size_t i) { return fd_sync_folder(folders[i]); },
      [&](std::size_t, int error) {
        flush_error = error;
        return error == 0;
      });
  if (flush_error != 0)
    return VaultError::io(flush_error);
  committed_ = true;
  return {};
}

DbResult<void> blob_write(const std::filesystem::path& blob_dir, std::string_view blob_id,
                          ByteView bytes) {
  return write_blob_file(blob_dir, blob_id, bytes, BlobFlush::kToDisk);
}

DbResult<void> blob_write_copy(const std::filesystem::path& blob_dir, std::string_view blob_id,
                               ByteView bytes) {
  return write_blob_file(blob_dir, blob_id, bytes, BlobFlush::kLeftToSystem);
}

void blob_remove(const std::filesystem::path& blob_dir, std::string_view blob_id) {
  if (const auto path = blob_path(blob_dir, blob_id))
    ::unlink(path->c_str());  // a file already gone is what the caller wants
}

bool blob_exists(const std::filesystem::path& blob_dir, std::string_view blob_id) {
  const auto path = blob_path(blob_dir, blob_id);
  struct stat st {};
  return path && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int blob_read_into(const std::filesystem::path& blob_dir, std::string_view blob_id, Bytes& out) {
  const auto path = blob_path(blob_dir, blob_id);
  if (!path)
    return EINVAL;
  const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return errno;
  const int error = read_all(fd, out);
  ::close(fd);
  return error;
}

DbResult<Bytes> blob_read(const std::filesystem::path& blob_dir, std::string_view blob_id) {
  if (!blob_id_valid(blob_id))
    return not_a_blob_id();
  Bytes out;
  if (const int error = blob_read_into(blob_dir, blob_id, out); error != 0)
    return VaultError::io(error);
  return out;
}

DbResult<std::vector<std::string>> blob_ids_for_item(Db& db, std::string_view file_item_id) {
  return db_texts(db, "SELECT blob_id FROM blobs WHERE file_item_id = ?1", file_item_id);
}

DbResult<void> blob_row_insert_pending(Db& db, std::string_view blob_id,
                                       std::string_view file_item_id, std::int64_t chunk_index,
                                       std::uint64_t size, std::int64_t last_access) {
  QM_TRY(db_run(db,
                "INSERT INTO blobs (blob_id, file_item_id, chunk_index, size, state, last_access) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                blob_id, file_item_id, chunk_index, static_cast<std::int64_t>(size),
                "pending_upload", last_access));
  return {};
}

DbResult<void> blob_rows_delete_for_item(Db& db, std::string_view file_item_id) {
  QM_TRY(db_run(db, "DELETE FROM blobs WHERE file_item_id = ?1", file_item_id));
  return {};
}

}  // namespace qm::core
