// Reading a whole part back: every chunk is read straight into its place in the output and
// opened there, several at once, while the caller feeds the opened chunks to the digest in order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "qm/core/crypto/aad.h"
#include "qm/core/files/file_chunks.h"
#include "qm/core/util/fan_out.h"
#include "qm/core/util/processors.h"
#include "qm/core/util/sha256.h"
#include "qm/core/util/unique_fd.h"
#include "qm/core/vault/blob_store.h"

namespace qm::core {
namespace {

// Helper threads beside the caller, who computes the digest: opening a chunk takes a little less
// time than hashing it, so two keep the digest busy.
constexpr std::size_t kOpeningHelpers = 2;

std::size_t opening_helpers() {
  return std::min(kOpeningHelpers, usable_processors() - 1);
}

// How many chunks a content of this size is cut into.
std::uint64_t chunk_count_for(std::uint64_t size) {
  return size == 0 ? 1 : (size + kChunkSize - 1) / kChunkSize;
}

// Where a chunk's plaintext lies in the output: the bytes of it that count, and the room its
// ciphertext takes there (the last chunk's with its padding).
struct Slot {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t room = 0;
};

// Only for a manifest whose size fits its number of chunks.
Slot slot_of(const FileManifest& manifest, std::size_t index) {
  const std::size_t offset = index * kChunkSize;
  if (index + 1 < manifest.chunks.size())
    return {offset, kChunkSize, kChunkSize};
  const auto length = static_cast<std::size_t>(manifest.size - offset);
  return {offset, length, chunk_padded_length(length)};
}

// Fills `out` from the file at `offset`; false unless every byte was read.
bool pread_all(int fd, std::span<std::uint8_t> out, off_t offset) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, offset + off_t(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The parts of a chunk envelope read apart, the ciphertext into its slot.
struct ReadParts {
  std::array<std::uint8_t, kEnvelopeHeadSize> head{};
  std::array<std::uint8_t, kEnvelopeTagSize> tag{};
};

// Reads the blob's head, its ciphertext into `body` and its tag, when the blob file is exactly
// as long as that; otherwise nothing (the chunk is then read alone, which tells what is wrong).
std::optional<ReadParts> read_parts(const std::filesystem::path& file,
                                    std::span<std::uint8_t> body) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != body.size() + kEnvelopeOverhead)
    return std::nullopt;
  ReadParts parts;
  const auto tag_at = static_cast<off_t>(kEnvelopeHeadSize + body.size());
  std::array<std::uint8_t, 1> beyond{};  // found when the file grew since fstat
  if (!pread_all(fd.get(), parts.head, 0) || !pread_all(fd.get(), body, kEnvelopeHeadSize) ||
      !pread_all(fd.get(), parts.tag, tag_at) ||
      pread_all(fd.get(), beyond, tag_at + off_t(kEnvelopeTagSize)))
    return std::nullopt;
  return parts;
}

// Opens chunk `index` in its slot of `out`. A blob of another length than the slot's, or one
// that cannot be read whole, is read alone and copied in, so it fails as it would alone.
FileResult<void> open_in_place(const std::filesystem::path& blob_dir, const FileManifest& manifest,
                               std::size_t index, std::span<std::uint8_t> out) {
  const Slot slot = slot_of(manifest, index);
  const std::span<std::uint8_t> body = out.subspan(slot.offset, slot.room);
  const auto path = blob_path(blob_dir, manifest.chunks[index]);
  if (auto parts = path ? read_parts(*path, body) : std::nullopt) {
    const bool last = index + 1 == manifest.chunks.size();
    const Bytes aad =
        aad_chunk(chunk_blob_name(manifest.item_id, manifest.part), index, last ? 1 : 0);
    QM_TRY(chunk_envelope_open_in_place(manifest.file_key, aad, {parts->head, body, parts->tag}));
    return {};
  }
  QM_TRY_ASSIGN(const SecretBytes plain, file_chunk_read(blob_dir, manifest, index));
  std::copy(plain.view().begin(), plain.view().end(), body.begin());
  return {};
}

// Chunk after chunk, for a manifest whose chunks do not fit its size: it fails, as the reading
// of its chunks one by one tells.
FileResult<SecretBytes> read_one_by_one(const std::filesystem::path& blob_dir,
                                        const FileManifest& manifest) {
  SecretBytes out;
  Sha256 sha;
  for (std::size_t i = 0; i < manifest.chunks.size(); ++i) {
    QM_TRY_ASSIGN(const SecretBytes chunk, file_chunk_read(blob_dir, manifest, i));
    sha.update(chunk.view());
    out.append(chunk.view());
  }
  QM_TRY(file_integrity_check(manifest, out.size(), sha.finish_hex()));
  return out;
}

}  // namespace

FileResult<SecretBytes> file_read_chunks(const std::filesystem::path& blob_dir,
                                         const FileManifest& manifest) {
  const std::size_t count = manifest.chunks.size();
  // A size beyond any file's is left to the one-by-one reading, which never reserves for it.
  if (count == 0 || manifest.size > kMaxFileSize || count != chunk_count_for(manifest.size))
    return read_one_by_one(blob_dir, manifest);
  SecretBytes out;
  const Slot end = slot_of(manifest, count - 1);
  out.resize_for_overwrite(end.offset + end.room);  // every byte is read into before it is used
  const std::span<std::uint8_t> room = out.span();
  Sha256 sha;
  std::optional<FileError> failed;
  fan_out(
      count, opening_helpers() + 1, TakeOrder::kListOrder,
      [&](std::size_t i) { return open_in_place(blob_dir, manifest, i, room); },
      [&](std::size_t i, FileResult<void> opened) {
        if (!opened.ok()) {
          failed = std::move(opened).error();
          return false;
        }
        const Slot slot = slot_of(manifest, i);
        sha.update(room.subspan(slot.offset, slot.length));
        return true;
      });
  if (failed)
    return std::move(*failed);  // `out` is zeroed as it is released
  out.resize(static_cast<std::size_t>(manifest.size));
  QM_TRY(file_integrity_check(manifest, out.size(), sha.finish_hex()));
  return out;
}

}  // namespace qm::core
