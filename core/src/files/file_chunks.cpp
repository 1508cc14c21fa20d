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

FileResult<std::string> store_sealed(const std::filesystem::path& blob_dir, const Bytes& sealed,
                                     BlobClaims::Claim* claim) {
  QM_TRY_ASSIGN(std::string id, blob_id_new());
  if (claim != nullptr)
    claim->add(id);
  if (auto written = blob_write(blob_dir, id, sealed); !written.ok())
    return from_blob_write(std::move(written).error());
  return id;
}

// A chunk's blob in the making: its plaintext is read straight into the place its ciphertext
// takes in the blob, hashed there, then sealed in place, so no chunk is copied between buffers.
// Wiped when released, as it holds plaintext until it is sealed.
struct ChunkSlot {
  SecretBytes blob;        // made at its first chunk: a small file takes one slot
  std::size_t length = 0;  // of the plaintext read

  std::span<std::uint8_t> plaintext() { return blob.span().subspan(kEnvelopeHeadSize, length); }
};

// Fills the slot to a whole chunk from the source, repeating short reads, so chunk borders do
// not depend on how the source delivers; leaves its length at the bytes read.
FileResult<void> fill_chunk(ContentSource& source, ChunkSlot& slot) {
  if (slot.blob.empty())
    slot.blob.resize_for_overwrite(kMaxSealedBlobSize);  // every byte is written before use
  const std::span<std::uint8_t> room = slot.blob.span().subspan(kEnvelopeHeadSize, kChunkSize);
  slot.length = 0;
  while (slot.length < kChunkSize) {
    QM_TRY_ASSIGN(const std::size_t n, source.read(room.subspan(slot.length)));
    if (n == 0)
      break;
    slot.length += n;
  }
  return {};
}

// Seals a content chunk after chunk in three stages that overlap: the caller reads a chunk while
// a thread of its own hashes the one before (the digest runs through the content in order, and
// is the longest stage) and a third seals and writes the one before that. Three slots take
// turns, one per stage; the stages meet once per chunk. Every blob goes into one batch, whose
// flushes are waited for together at the end.
class ChunkSealer {
 public:
  ChunkSealer(const std::filesystem::path& blob_dir, std::string_view chunk_name, const Key32& key,
              BlobClaims::Claim* claim)
      : chunk_name_(chunk_name), key_(key), claim_(claim), blobs_(blob_dir) {}

  FileResult<SealedContent> seal_all(ContentSource& source) {
    QM_TRY(read_into(source, slot(0)));
    hasher_.run([this] { sha_.update(slot(0).plaintext()); });
    for (std::uint64_t i = 0;; ++i) {
      ChunkSlot& current = slot(i);
      ChunkSlot& next = slot(i + 1);  // its former chunk was sealed before this one's turn
      next.length = 0;
      // A short chunk is the last; after a whole one, the look-ahead tells.
      const FileResult<void> read =
          current.length == kChunkSize ? read_into(source, next) : FileResult<void>{};
      hasher_.wait();
      QM_TRY(read);
      const bool last = next.length == 0;
      if (!last)
        hasher_.run([this, &next] { sha_.update(next.plaintext()); });
      QM_TRY(sealed());
      sealer_.run([this, &current, i, last] { sealed_ = seal_and_add(current, i, last); });
      if (last)
        return finish();
    }
  }

 private:
  ChunkSlot& slot(std::uint64_t index) { return slots_[index % slots_.size()]; }

  FileResult<void> read_into(ContentSource& source, ChunkSlot& into) {
    QM_TRY(fill_chunk(source, into));
    size_ += into.length;
    if (size_ > kMaxFileSize)
      return FileError(FileError::Kind::kTooLarge);
    return {};
  }

  // Waits for the sealer to be done with its chunk; fails as that chunk did.
  FileResult<void> sealed() {
    sealer_.wait();
    return sealed_;
  }

  // Pads the last chunk with zeros, seals the chunk in its slot and writes its blob into the
  // batch; its blob id is claimed before any file of it is made.
  FileResult<void> seal_and_add(ChunkSlot& chunk, std::uint64_t index, bool last) {
    std::size_t length = chunk.length;
    if (last) {
      const std::size_t padded = chunk_padded_length(length);
      std::fill_n(chunk.blob.data() + kEnvelopeHeadSize + length, padded - length, 0);
      length = padded;
    }
    const std::span<std::uint8_t> envelope = chunk.blob.span().first(length + kEnvelopeOverhead);
    QM_TRY(
        chunk_envelope_seal_in_place(key_, aad_chunk(chunk_name_, index, last ? 1 : 0), envelope));
    QM_TRY_ASSIGN(std::string id, blob_id_new());
    if (claim_ != nullptr)
      claim_->add(id);
    out_.chunks.push_back(id);
    out_.chunk_sizes.push_back(envelope.size());
    if (auto added = blobs_.add(id, envelope); !added.ok())
      return from_blob_write(std::move(added).error());
    return {};
  }

  FileResult<SealedContent> finish() {
    QM_TRY(sealed());
    if (auto committed = blobs_.commit(); !committed.ok())
      return from_blob_write(std::move(committed).error());
    out_.sha256 = sha_.finish_hex();
    out_.size = size_;
    return std::move(out_);
  }

  std::string_view chunk_name_;
  const Key32& key_;
  BlobClaims::Claim* claim_;
  BlobBatch blobs_;
  Sha256 sha_;
  SealedContent out_;
  std::uint64_t size_ = 0;
  FileResult<void> sealed_;
  std::array<ChunkSlot, 3> slots_;
  // Last, so that they are joined before the rest is released.
  BesideThread sealer_;
  BesideThread hasher_;
};

// Content held in memory, handed out as a file would be.
class HeldSource final : public ContentSource {
 public:
  explicit HeldSource(std::span<const std::uint8_t> bytes) : left_(bytes) {}
  FileResult<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min(out.size(), left_.size());
    std::copy_n(left_.begin(), n, out.begin());
    left_ = left_.subspan(n);
    return n;
  }

 private:
  std::span<const std::uint8_t> left_;
};

}  // namespace

Result<Bytes, CryptoError> chunk_seal(const Key32& key, std::string_view chunk_name,
                                      std::uint64_t index, bool last, SecretBytes& plaintext) {
  if (last)
    plaintext.resize(chunk_padded_length(plaintext.size()));  // the new bytes are zeros
  return chunk_envelope_seal(key, aad_chunk(chunk_name, index, last ? 1 : 0), plaintext.view());
}

FileResult<SealedContent> file_seal_chunks(const std::filesystem::path& blob_dir,
                                           std::string_view chunk_name, const Key32& key,
                                           ContentSource& source, BlobClaims::Claim* claim) {
  return ChunkSealer(blob_dir, chunk_name, key, claim).seal_all(source);
}

FileResult<SealedContent> file_seal_bytes(const std::filesystem::path& blob_dir,
                                          std::string_view chunk_name, const Key32& key,
                                          std::span<const std::uint8_t> bytes,
                                          BlobClaims::Claim* claim) {
  HeldSource source(bytes);
  return file_seal_chunks(blob_dir, chunk_name, key, source, claim);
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
