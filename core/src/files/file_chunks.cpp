/*
 * Turns content into padded, encrypted chunk blobs and reads single chunks back. Bytes in memory
 * are wrapped as a source and take the streaming path, while a derived image is padded, sealed as
 * one chunk and stored directly. Reading goes the other way: the blob is opened with the key,
 * name, index and last flag it was sealed under, then cut to the length the manifest's size gives.
 * Whoever joins the chunks checks the total length and digest at the end.
 */
#include "qm/core/files/file_chunks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/files/blob_id.h"
#include "qm/core/vault/blob_store.h"

namespace qm::core {
namespace {

FileResult<std::string> store_sealed(const std::filesystem::path& blob_dir, const Bytes& sealed,
                                     BlobClaims::Claim* claim) {
  QM_TRY_ASSIGN(std::string id, blob_id_new());
  // The claim comes before the write, so the blob file is at no moment present but unclaimed.
  if (claim != nullptr)
    claim->add(id);
  if (auto written = blob_write(blob_dir, id, sealed); !written.ok())
    return FileError::of_blob_write(std::move(written).error());
  return id;
}

// Content held in memory, handed out as a file would be.
class HeldSource final : public ContentSource {
 public:
  explicit HeldSource(std::span<const std::uint8_t> bytes) : left_(bytes) {}
  FileResult<std::size_t> read(std::span<std::uint8_t> out) override {
    // Once nothing is left this gives 0, which tells the reader that the content has ended.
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
  // Padding grows the caller's buffer itself. The index and last flag are bound into the seal, so
  // a chunk does not open at another position, nor a middle chunk as the last.
  if (last)
    plaintext.resize(chunk_padded_length(plaintext.size()));  // the new bytes are zeros
  return chunk_envelope_seal(key, aad_chunk(chunk_name, index, last ? 1 : 0), plaintext.view());
}

FileResult<SealedContent> file_seal_bytes(const std::filesystem::path& blob_dir,
                                          std::string_view chunk_name, const Key32& key,
                                          std::span<const std::uint8_t> bytes,
                                          BlobClaims::Claim* claim) {
  HeldSource source(bytes);
  return file_seal_chunks(blob_dir, chunk_name, key, source, claim);
}

std::size_t chunk_padded_length(std::size_t length) {
  // Empty content still fills one unit, as a blob without plaintext would fail
  // sealed_blob_size_valid.
  if (length == 0)
    return kChunkPaddingUnit;
  // Rounds up to whole units: were the unit 100, lengths 1 to 100 would give 100 and 101 would
  // give 200.
  return (length + kChunkPaddingUnit - 1) / kChunkPaddingUnit * kChunkPaddingUnit;
}

bool sealed_blob_size_valid(std::uint64_t size) {
  // Leaving here also keeps the unsigned subtraction below from wrapping.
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
  // A copy, because chunk_seal pads its plaintext in place.
  SecretBytes padded(image);
  QM_TRY_ASSIGN(const Bytes sealed,
                chunk_seal(key, chunk_blob_name(item_id, part), 0, true, padded));
  QM_TRY_ASSIGN(std::string id, store_sealed(blob_dir, sealed, claim));
  // The size returned is the blob's, with padding and envelope, not the image's.
  return std::pair{std::move(id), static_cast<std::uint64_t>(sealed.size())};
}

FileResult<SecretBytes> file_chunk_read(const std::filesystem::path& blob_dir,
                                        const FileManifest& manifest, std::size_t index) {
  const std::size_t count = manifest.chunks.size();
  Bytes sealed;
  // An index past the end throws here, so the unchecked access below is within range.
  if (const int error = blob_read_into(blob_dir, manifest.chunks.at(index), sealed); error != 0) {
    if (error == ENOENT)
      return FileError(FileError::Kind::kNotLocal);
    // EINVAL means a corrupt manifest only if the id yields no path; otherwise it is reported as
    // an I/O error.
    if (error == EINVAL && !blob_path(blob_dir, manifest.chunks[index]))
      return FileError(VaultError::corrupt("chunks"));
    return FileError::io_errno(error);
  }
  const bool last = index + 1 == count;
  QM_TRY_ASSIGN(SecretBytes plain,
                chunk_open(manifest.file_key, chunk_blob_name(manifest.item_id, manifest.part),
                           index, last ? 1 : 0, sealed));
  const std::uint64_t start = static_cast<std::uint64_t>(index) * kChunkSize;
  // For a size of 2.5 chunks, index 1 expects a whole chunk, index 2 half a chunk and index 3
  // nothing; the comparison keeps the subtraction from wrapping.
  const std::uint64_t expected =
      manifest.size > start ? std::min<std::uint64_t>(manifest.size - start, kChunkSize) : 0;
  // The last chunk may be longer than expected, since it carries padding; any other must match
  // exactly.
  if (last ? plain.size() < expected : plain.size() != expected)
    return FileError(FileError::Kind::kIntegrity);  // `plain` is wiped as it goes
  plain.resize(static_cast<std::size_t>(expected));
  return plain;
}

FileResult<void> file_integrity_check(const FileManifest& manifest, std::uint64_t length,
                                      std::string_view sha256_hex) {
  // The length is always compared, the digest only when the manifest has one.
  if (length != manifest.size || (manifest.sha256 && *manifest.sha256 != sha256_hex))
    return FileError(FileError::Kind::kIntegrity);
  return {};
}

}  // namespace qm::core
