// core/files/file_chunks.h — a file's content as sealed chunk blobs: cutting it into 4 MiB
// chunks, padding the last, sealing each under the file's own key bound to its file, position
// and whether it is the last, and reading and checking the content back.
//
// Knows nothing of the vault database: it works on a blob directory, a file key and plain
// records. Everything here is blocking file work; callers never hold the vault mutex for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/files/blob_claims.h"
#include "qm/core/files/file_error.h"
#include "qm/core/util/secret.h"
#include "qm/core/vault/item_summary.h"

namespace qm::core {

inline constexpr std::size_t kChunkSize = 4 * 1024 * 1024;
// The last chunk is padded with zeros to a multiple of this; an empty one to one unit.
inline constexpr std::size_t kChunkPaddingUnit = 64 * 1024;
// The largest content of one file; exactly this much is accepted.
inline constexpr std::uint64_t kMaxFileSize = 200ull * 1024 * 1024;
// The largest thumbnail or preview: one chunk.
inline constexpr std::size_t kMaxDerivedImageSize = kChunkSize;
// The largest blob file: one whole chunk sealed.
inline constexpr std::size_t kMaxSealedBlobSize = kChunkSize + kEnvelopeOverhead;

// The plaintext length of a last chunk of this length once padded: the next multiple of 64 KiB,
// and 64 KiB for an empty one.
std::size_t chunk_padded_length(std::size_t length);

// Whether a blob file of this many bytes can be a sealed chunk or image: every one holds 1 to 64
// padding units of plaintext, plus the envelope.
bool sealed_blob_size_valid(std::uint64_t size);

// A file's sealed content: the blob ids of its chunks in order, the size of each blob file,
// the SHA-256 of the plaintext in lower-case hex and the plaintext length.
struct SealedContent {
  std::vector<std::string> chunks;
  std::vector<std::uint64_t> chunk_sizes;
  std::string sha256;
  std::uint64_t size = 0;
};

// A stored thumbnail or preview.
struct DerivedBlob {
  std::string blob_id;
  std::string mime;
  std::uint64_t sealed_size = 0;
  std::uint64_t size = 0;  // of the image's plaintext
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// What a reader needs to read one part of a file: its blob ids in order, the recorded size
// and (for the file itself, when recorded) digest, and the file key in clear, wiped with it.
struct FileManifest {
  std::string item_id;
  std::vector<std::string> chunks;
  std::optional<std::string> sha256;
  Key32 file_key;
  std::uint64_t size = 0;
  ContentPart part = ContentPart::kFile;
};

// Where streamed content comes from: each read fills some of `out` and gives how many bytes,
// 0 at the end, or Io.
class ContentSource {
 public:
  virtual ~ContentSource() = default;
  virtual FileResult<std::size_t> read(std::span<std::uint8_t> out) = 0;
};

// Pads the chunk in place when it is the last (zeros up to the next multiple of 64 KiB, an
// empty chunk to 64 KiB), then seals it with the chunk's associated data.
Result<Bytes, CryptoError> chunk_seal(const Key32& key, std::string_view chunk_name,
                                      std::uint64_t index, bool last, SecretBytes& plaintext);

// Seals a content read from `source` into chunk blobs under fresh ids, knowing a chunk to be the
// last or not once the next one begins; memory stays at three sealed chunks. Each chunk is read
// straight into its blob's buffer, hashed by the caller as it comes in, and sealed and written
// there by a thread of its own while the caller reads on; the blobs' flushes to disk are waited
// for together once all are written (BlobBatch). Fails with TooLarge past 200 MiB, Io, or
// Crypto; on failure every blob this call wrote is removed.
// With a claim, each blob id is added to it before any file of the blob is made: an import of
// the open vault passes its claim, so that the sweep at unlock leaves its blobs alone.
FileResult<SealedContent> file_seal_chunks(const std::filesystem::path& blob_dir,
                                           std::string_view chunk_name, const Key32& key,
                                           ContentSource& source,
                                           BlobClaims::Claim* claim = nullptr);

// The same for content held in memory.
FileResult<SealedContent> file_seal_bytes(const std::filesystem::path& blob_dir,
                                          std::string_view chunk_name, const Key32& key,
                                          std::span<const std::uint8_t> bytes,
                                          BlobClaims::Claim* claim = nullptr);

// Seals a thumbnail or preview of the item as one blob (index 0, last); gives its id and the
// sealed size. An image over 4 MiB is TooLarge and nothing is written. The claim as above.
FileResult<std::pair<std::string, std::uint64_t>> derived_blob_store(
    const std::filesystem::path& blob_dir, std::string_view item_id, ContentPart part,
    const Key32& key, std::span<const std::uint8_t> image, BlobClaims::Claim* claim = nullptr);

// The plaintext of chunk `index` (below the manifest's chunk count), its padding dropped by
// length. A missing blob file is NotLocal, another read failure Io, a blob that does not open
// Crypto, a plaintext of the wrong length Integrity.
FileResult<SecretBytes> file_chunk_read(const std::filesystem::path& blob_dir,
                                        const FileManifest& manifest, std::size_t index);

// The whole plaintext of the part, checked against the recorded size and digest; wiped on
// failure. Each chunk is read and opened in place in the output, several side by side on
// helper threads, while the caller feeds them to the digest in order; memory stays at the
// output and its last chunk's padding. Fails as the first failing chunk does when read alone.
FileResult<SecretBytes> file_read_chunks(const std::filesystem::path& blob_dir,
                                         const FileManifest& manifest);

// Integrity when the length differs from the manifest's size, or a recorded digest differs.
FileResult<void> file_integrity_check(const FileManifest& manifest, std::uint64_t length,
                                      std::string_view sha256_hex);

}  // namespace qm::core
