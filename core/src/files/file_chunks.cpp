#include "qm/core/files/file_chunks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/files/blob_id.h"
#include "qm/core/util/beside_thread.h"
#include "qm/core/util/sha256.h"
#include "qm/core/vault/blob_store.h"

namespace qm::core {
namespace {

// A blob write fails with the system's errno, the random source, or an id that is not one.
FileError from_blob_write(VaultError error) {
  switch (error.kind()) {
    case VaultError::Kind::kIo:
      return FileError::io_errno(error.os_errno());
    case VaultError::Kind::kCrypto:
      return FileError(error.crypto());
    default:
      return FileError(std::move(error));
  }
}

// Fills the buffer to its chunk size from the source, repeating short reads, so chunk borders
// do not depend on how the source delivers; leaves it at the length read.
FileResult<void> fill_chunk(ContentSource& source, SecretBytes& buffer) {
  buffer.resize_for_overwrite(kChunkSize);
  std::size_t filled = 0;
  while (filled < kChunkSize) {
    auto n = source.read(buffer.span().subspan(filled));
    if (!n.ok()) {
      buffer.resize(filled);
      return std::move(n).error();
    }
    if (*n == 0)
      break;
    filled += *n;
  }
  buffer.resize(filled);
  return {};
}

FileResult<std::string> store_sealed(const std::filesystem::path& blob_dir, const Bytes& sealed,
                                     BlobClaims::Claim* claim) {
  QM_TRY_ASSIGN(std::string id, blob_id_new());
  if (claim != nullptr)
    claim->add(id);
  if (auto written = blob_write(blob_dir, id, sealed); !written.ok())
    return from_blob_write(std::move(written).error());
  return id;
}

// Seals chunks handed over one at a time. Each chunk is first given to hash_beside(), which
// feeds it to the digest on a thread of its own while the caller reads the next chunk, then to
// seal(), which seals it, hands its blob to a second thread that writes it into the batch while
// the next chunk is read and sealed, and waits for the digest. Two sealed buffers take turns, so
// that a chunk is sealed while the blob before it is still being written. The buffer handed over
// must stay as it is until seal() returns; the sealer must be released before the buffers it
// was given, so that its threads have let go of them.
class ChunkSealer {
 public:
  ChunkSealer(const std::filesystem::path& blob_dir, std::string_view chunk_name, const Key32& key,
              BlobClaims::Claim* claim)
      : chunk_name_(chunk_name), key_(key), claim_(claim), blobs_(blob_dir) {}

  FileResult<void> hash_beside(const SecretBytes& chunk) {
    out_.size += chunk.size();
    if (out_.size > kMaxFileSize)
      return FileError(FileError::Kind::kTooLarge);
    hasher_.run([this, view = chunk.view()] { sha_.update(view); });
    return {};
  }

  FileResult<void> seal(SecretBytes& chunk, bool last) {
    if (last)
      hasher_.wait();  // padding writes to the buffer the digest reads
    FileResult<void> handed_over = seal_and_hand_over(chunk, last);
    hasher_.wait();
    return handed_over;
  }

  FileResult<SealedContent> finish() {
    QM_TRY(written());
    if (auto committed = blobs_.commit(); !committed.ok())
      return from_blob_write(std::move(committed).error());
    out_.sha256 = sha_.finish_hex();
    return std::move(out_);
  }

 private:
  // Waits for the writer to be done with the sealed buffer; fails as its last write did.
  FileResult<void> written() {
    writer_.wait();
    if (!added_.ok())
      return from_blob_write(added_.error());
    return {};
  }

  // The writer holds at most the other buffer, whose blob is the one before this chunk's.
  FileResult<void> seal_and_hand_over(SecretBytes& chunk, bool last) {
    Bytes& sealed = sealed_[index_ % sealed_.size()];
    QM_TRY(chunk_seal_into(key_, chunk_name_, index_++, last, chunk, sealed));
    QM_TRY_ASSIGN(std::string id, blob_id_new());
    QM_TRY(written());
    if (claim_ != nullptr)
      claim_->add(id);
    out_.chunks.push_back(id);
    out_.chunk_sizes.push_back(sealed.size());
    writer_.run([this, &sealed, id = std::move(id)] { added_ = blobs_.add(id, sealed); });
    return {};
  }

  std::string_view chunk_name_;
  const Key32& key_;
  BlobClaims::Claim* claim_;
  BlobBatch blobs_;
  DbResult<void> added_;
  Sha256 sha_;
  SealedContent out_;
  std::array<Bytes, 2> sealed_;
  std::uint64_t index_ = 0;
  // Last, so that they are joined before the rest is released.
  BesideThread writer_;
  BesideThread hasher_;
};

}  // namespace

Result<void, CryptoError> chunk_seal_into(const Key32& key, std::string_view chunk_name,
                                          std::uint64_t index, bool last, SecretBytes& plaintext,
                                          Bytes& sealed) {
  if (last)
    plaintext.resize(chunk_padded_length(plaintext.size()));  // the new bytes are zeros
  return chunk_envelope_seal_into(key, aad_chunk(chunk_name, index, last ? 1 : 0), plaintext.view(),
                                  sealed);
}

Result<Bytes, CryptoError> chunk_seal(const Key32& key, std::string_view chunk_name,
                                      std::uint64_t index, bool last, SecretBytes& plaintext) {
  Bytes sealed;
  QM_TRY(chunk_seal_into(key, chunk_name, index, last, plaintext, sealed));
  return sealed;
}

FileResult<SealedContent> file_seal_chunks(const std::filesystem::path& blob_dir,
                                           std::string_view chunk_name, const Key32& key,
                                           ContentSource& source, BlobClaims::Claim* claim) {
  SecretBytes current;
  SecretBytes next;
  ChunkSealer sealer(blob_dir, chunk_name, key, claim);  // after the buffers: released before them
  QM_TRY(fill_chunk(source, current));
  for (;;) {
    QM_TRY(sealer.hash_beside(current));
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
                                          std::span<const std::uint8_t> bytes,
                                          BlobClaims::Claim* claim) {
  ChunkSealer sealer(blob_dir, chunk_name, key, claim);
  std::size_t offset = 0;
  do {
    const std::size_t length = std::min(kChunkSize, bytes.size() - offset);
    SecretBytes chunk(bytes.subspan(offset, length));
    offset += length;
    QM_TRY(sealer.hash_beside(chunk));
    QM_TRY(sealer.seal(chunk, offset == bytes.size()));
  } while (offset < bytes.size());
  return sealer.finish();
}

std::size_t chunk_padded_length(std::size_t length) {
  if (length == 0)
    return kChunkPaddingUnit;
  return (length + kChunkPaddingUnit - 1) / kChunkPaddingUnit * kChunkPaddingUnit;
}

bool sealed_blob_size_valid(std::uint64_t size) {
  if (size <= kEnvelopeOverhead)
    return false;
  const std::uint64_t plaintext = size - kEnvelopeOverhead;
  return plaintext % kChunkPaddingUnit == 0 && plaintext <= kChunkSize;
}

FileResult<std::pair<std::string, std::uint64_t>> derived_blob_store(
    const std::filesystem::path& blob_dir, std::string_view item_id, ContentPart part,
    const Key32& key, std::span<const std::uint8_t> image, BlobClaims::Claim* claim) {
  if (image.size() > kMaxDerivedImageSize)
    return FileError(FileError::Kind::kTooLarge);
  SecretBytes padded(image);
  QM_TRY_ASSIGN(const Bytes sealed,
                chunk_seal(key, chunk_blob_name(item_id, part), 0, true, padded));
  QM_TRY_ASSIGN(std::string id, store_sealed(blob_dir, sealed, claim));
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

FileResult<void> file_integrity_check(const FileManifest& manifest, std::uint64_t length,
                                      std::string_view sha256_hex) {
  if (length != manifest.size || (manifest.sha256 && *manifest.sha256 != sha256_hex))
    return FileError(FileError::Kind::kIntegrity);
  return {};
}

}  // namespace qm::core
