#include "qm/core/files/file_chunks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/files/blob_id.h"
#include "qm/core/util/sha256.h"
#include "qm/core/vault/blob_store.h"

namespace qm::core {
namespace {

// A blob write fails with the system's text, the random source, or an id that is not one.
FileError from_blob_write(VaultError error) {
  switch (error.kind()) {
    case VaultError::Kind::kIo:
      return FileError::io(error.detail());
    case VaultError::Kind::kCrypto:
      return FileError(error.crypto());
    default:
      return FileError(std::move(error));
  }
}

std::size_t padded_length(std::size_t length) {
  if (length == 0)
    return kChunkPaddingUnit;
  return (length + kChunkPaddingUnit - 1) / kChunkPaddingUnit * kChunkPaddingUnit;
}

// Removes the blobs of a sealing that failed, unless it was handed over.
class WrittenBlobs {
 public:
  explicit WrittenBlobs(const std::filesystem::path& blob_dir) : blob_dir_(blob_dir) {}
  WrittenBlobs(const WrittenBlobs&) = delete;
  WrittenBlobs& operator=(const WrittenBlobs&) = delete;
  ~WrittenBlobs() {
    for (const std::string& id : ids_)
      blob_remove(blob_dir_, id);
  }
  void add(const std::string& id) { ids_.push_back(id); }
  void keep() { ids_.clear(); }

 private:
  const std::filesystem::path& blob_dir_;
  std::vector<std::string> ids_;
};

// Fills the buffer to its chunk size from the source, repeating short reads, so chunk borders
// do not depend on how the source delivers; leaves it at the length read.
FileResult<void> fill_chunk(ContentSource& source, SecretBytes& buffer) {
  buffer.resize(kChunkSize);
  std::size_t filled = 0;
  while (filled < kChunkSize) {
    QM_TRY_ASSIGN(const std::size_t n, source.read(buffer.span().subspan(filled)));
    if (n == 0)
      break;
    filled += n;
  }
  buffer.resize(filled);
  return {};
}

FileResult<std::string> store_sealed(const std::filesystem::path& blob_dir, const Bytes& sealed) {
  QM_TRY_ASSIGN(std::string id, blob_id_new());
  if (auto written = blob_write(blob_dir, id, sealed); !written.ok())
    return from_blob_write(std::move(written).error());
  return id;
}

// Seals chunks handed over one at a time by `next_chunk`, which refills its buffer and gives
// false once the content is exhausted.
class ChunkSealer {
 public:
  ChunkSealer(const std::filesystem::path& blob_dir, std::string_view chunk_name, const Key32& key)
      : blob_dir_(blob_dir), chunk_name_(chunk_name), key_(key), written_(blob_dir) {}

  FileResult<void> seal(SecretBytes& chunk, bool last) {
    out_.size += chunk.size();
    if (out_.size > kMaxFileSize)
      return FileError(FileError::Kind::kTooLarge);
    sha_.update(chunk.view());
    QM_TRY_ASSIGN(const Bytes sealed, chunk_seal(key_, chunk_name_, index_++, last, chunk));
    QM_TRY_ASSIGN(std::string id, store_sealed(blob_dir_, sealed));
    written_.add(id);
    out_.chunks.push_back(std::move(id));
    out_.chunk_sizes.push_back(sealed.size());
    return {};
  }

  SealedContent finish() {
    written_.keep();
    out_.sha256 = sha_.finish_hex();
    return std::move(out_);
  }

 private:
  const std::filesystem::path& blob_dir_;
  std::string_view chunk_name_;
  const Key32& key_;
  WrittenBlobs written_;
  Sha256 sha_;
  SealedContent out_;
  std::uint64_t index_ = 0;
};

}  // namespace

Result<Bytes, CryptoError> chunk_seal(const Key32& key, std::string_view chunk_name,
                                      std::uint64_t index, bool last, SecretBytes& plaintext) {
  if (last)
    plaintext.resize(padded_length(plaintext.size()));  // the new bytes are zeros
  return chunk_envelope_seal(key, aad_chunk(chunk_name, index, last ? 1 : 0), plaintext.view());
}

FileResult<SealedContent> file_seal_chunks(const std::filesystem::path& blob_dir,
                                           std::string_view chunk_name, const Key32& key,
                                           ContentSource& source) {
  ChunkSealer sealer(blob_dir, chunk_name, key);
  SecretBytes current;
  SecretBytes next;
  QM_TRY(fill_chunk(source, current));
  for (;;) {
    if (current.size() == kChunkSize)
      QM_TRY(fill_chunk(source, next));
    else
      next.resize(0);  // the look-ahead of a short chunk is the end
    const bool last = next.empty();
    QM_TRY(sealer.seal(current, last));
    if (last)
      return sealer.finish();
    std::swap(current, next);
  }
}

FileResult<SealedContent> file_seal_bytes(const std::filesystem::path& blob_dir,
                                          std::string_view chunk_name, const Key32& key,
                                          std::span<const std::uint8_t> bytes) {
  ChunkSealer sealer(blob_dir, chunk_name, key);
  std::size_t offset = 0;
  do {
    const std::size_t length = std::min(kChunkSize, bytes.size() - offset);
    SecretBytes chunk(bytes.subspan(offset, length));
    offset += length;
    QM_TRY(sealer.seal(chunk, offset == bytes.size()));
  } while (offset < bytes.size());
  return sealer.finish();
}

bool sealed_blob_size_valid(std::uint64_t size) {
  if (size <= kEnvelopeOverhead)
    return false;
  const std::uint64_t plaintext = size - kEnvelopeOverhead;
  return plaintext % kChunkPaddingUnit == 0 && plaintext <= kChunkSize;
}

FileResult<std::pair<std::string, std::uint64_t>> derived_blob_store(
    const std::filesystem::path& blob_dir, std::string_view item_id, ContentPart part,
    const Key32& key, std::span<const std::uint8_t> image) {
  if (image.size() > kMaxDerivedImageSize)
    return FileError(FileError::Kind::kTooLarge);
  SecretBytes padded(image);
  QM_TRY_ASSIGN(const Bytes sealed,
                chunk_seal(key, chunk_blob_name(item_id, part), 0, true, padded));
  QM_TRY_ASSIGN(std::string id, store_sealed(blob_dir, sealed));
  return std::pair{std::move(id), static_cast<std::uint64_t>(sealed.size())};
}

FileResult<SecretBytes> file_chunk_read(const std::filesystem::path& blob_dir,
                                        const FileManifest& manifest, std::size_t index) {
  const std::size_t count = manifest.chunks.size();
  Bytes sealed;
  if (const int error = blob_read_into(blob_dir, manifest.chunks.at(index), sealed); error != 0) {
    if (error == ENOENT)
      return FileError(FileError::Kind::kNotLocal);
    if (error == EINVAL && !blob_path(blob_dir, manifest.chunks[index]))
      return FileError(VaultError::corrupt("chunks"));
    return FileError::io_errno(error);
  }
  const bool last = index + 1 == count;
  QM_TRY_ASSIGN(SecretBytes plain,
                chunk_open(manifest.file_key, chunk_blob_name(manifest.item_id, manifest.part),
                           index, last ? 1 : 0, sealed));
  const std::uint64_t start = static_cast<std::uint64_t>(index) * kChunkSize;
  const std::uint64_t expected =
      manifest.size > start ? std::min<std::uint64_t>(manifest.size - start, kChunkSize) : 0;
  if (last ? plain.size() < expected : plain.size() != expected)
    return FileError(FileError::Kind::kIntegrity);  // `plain` is wiped as it goes
  plain.resize(static_cast<std::size_t>(expected));
  return plain;
}

FileResult<SecretBytes> file_read_chunks(const std::filesystem::path& blob_dir,
                                         const FileManifest& manifest) {
  SecretBytes out;
  // The recorded size comes from a body; the reservation never trusts it beyond the chunks.
  out.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(manifest.size, manifest.chunks.size() * std::uint64_t{kChunkSize})));
  Sha256 sha;
  for (std::size_t i = 0; i < manifest.chunks.size(); ++i) {
    QM_TRY_ASSIGN(const SecretBytes chunk, file_chunk_read(blob_dir, manifest, i));
    sha.update(chunk.view());
    out.append(chunk.view());
  }
  QM_TRY(file_integrity_check(manifest, out.size(), sha.finish_hex()));
  return out;
}

FileResult<void> file_integrity_check(const FileManifest& manifest, std::uint64_t length,
                                      std::string_view sha256_hex) {
  if (length != manifest.size || (manifest.sha256 && *manifest.sha256 != sha256_hex))
    return FileError(FileError::Kind::kIntegrity);
  return {};
}

}  // namespace qm::core
