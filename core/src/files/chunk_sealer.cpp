// Sealing a streamed content into chunk blobs, reading and sealing side by side.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/files/blob_id.h"
#include "qm/core/files/file_chunks.h"
#include "qm/core/util/secure_memory.h"
#include "qm/core/util/sha256.h"
#include "qm/core/vault/blob_store.h"

namespace qm::core {
namespace {

// Slots that chunks take turns in: one being read, one sealed, and one for the reader to go on
// with while the sealer is late.
constexpr std::size_t kSlots = 3;
// The reader hashes what it reads a piece at a time, while the piece is still in the
// processor's cache.
constexpr std::size_t kReadPiece = 256 * 1024;

// A chunk's blob in the making: its plaintext is read straight into the place its ciphertext
// takes in the blob, hashed there, then sealed in place, so no chunk is copied between buffers.
// From a read until its chunk is sealed it holds plaintext and is wiped when released; once
// sealed it holds only what its blob file holds, so it is released as it is.
class ChunkSlot {
 public:
  ChunkSlot() = default;
  ChunkSlot(const ChunkSlot&) = delete;
  ChunkSlot& operator=(const ChunkSlot&) = delete;
  ~ChunkSlot() {
    if (holds_plaintext_)
      secure_zero(blob_.get(), kMaxSealedBlobSize);
  }

  // The room of a whole chunk's plaintext, made at the slot's first chunk (a small file takes
  // one slot); its bytes are left as they are, as each one is read before it is used.
  std::span<std::uint8_t> room() {
    if (!blob_)
      blob_.reset(new std::uint8_t[kMaxSealedBlobSize]);
    return {blob_.get() + kEnvelopeHeadSize, kChunkSize};
  }
  std::span<std::uint8_t> blob() { return {blob_.get(), kMaxSealedBlobSize}; }
  void read_some() { holds_plaintext_ = true; }
  void sealed() { holds_plaintext_ = false; }

  std::size_t length = 0;  // of the plaintext read

 private:
  std::unique_ptr<std::uint8_t[]> blob_;
  bool holds_plaintext_ = false;
};

// Seals a content chunk after chunk in two stages: the caller reads each chunk into a free slot
// and hashes it as it goes (the digest runs through the content in order), and a thread of its
// own seals and writes each chunk read. Neither waits for the other to end a step: the reader
// goes on into the next free slot, and the sealer takes a chunk as soon as it is read and known
// to be the last or not. Every blob goes into one batch, whose flushes are waited for together
// at the end.
class ChunkSealer {
 public:
  ChunkSealer(const std::filesystem::path& blob_dir, std::string_view chunk_name, const Key32& key,
              BlobClaims::Claim* claim)
      : chunk_name_(chunk_name), key_(key), claim_(claim), blobs_(blob_dir) {}
  ChunkSealer(const ChunkSealer&) = delete;
  ChunkSealer& operator=(const ChunkSealer&) = delete;
  ~ChunkSealer() { stop_sealer(); }

  FileResult<SealedContent> seal_all(ContentSource& source) {
    start_sealer();
    read_all(source);
    {
      Lock lock(mutex_);
      wait_sealing(lock, [&] { return count_ && sealed_ == *count_; });
    }
    stop_sealer();
    if (failure_)
      return std::move(*failure_);  // the batch removes what was written
    if (auto committed = blobs_.commit(); !committed.ok())
      return FileError::of_blob_write(std::move(committed).error());
    out_.sha256 = sha_.finish_hex();
    out_.size = size_;
    return std::move(out_);
  }

 private:
  using Lock = std::unique_lock<std::mutex>;

  ChunkSlot& slot(std::uint64_t index) { return slots_[index % kSlots]; }

  // Without a thread of its own, the caller seals each chunk while it waits for a slot.
  void start_sealer() {
    try {
      sealer_ = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
    }
  }

  // Joins the sealer once it is done with the chunk it works on; it stops before the content's
  // end only when the sealing fails or is left.
  void stop_sealer() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (sealer_.joinable())
      sealer_.join();
  }

  void serve() {
    Lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopped() || sealable(); });
      if (!sealable())
        return;
      seal_next(lock);
    }
  }

  // Reads chunk after chunk until the content ends or a stage fails. Chunk i goes into slot
  // i % kSlots once the chunk that was there before is sealed.
  void read_all(ContentSource& source) {
    for (std::uint64_t index = 0; !count_; ++index) {
      Lock lock(mutex_);
      wait_sealing(lock, [&] { return !in_use_[index % kSlots]; });
      if (stopped())
        return;
      in_use_[index % kSlots] = true;
      lock.unlock();
      if (FileResult<void> read = read_chunk(source, index); !read.ok()) {
        lock.lock();
        fail(std::move(read).error());
        return;
      }
    }
  }

  // Fills the chunk's slot from the source, repeating short reads, so chunk borders do not
  // depend on how the source delivers, and hashes it a piece at a time as the pieces come in.
  FileResult<void> read_chunk(ContentSource& source, std::uint64_t index) {
    ChunkSlot& into = slot(index);
    const std::span<std::uint8_t> room = into.room();
    into.length = 0;
    std::size_t hashed = 0;
    while (into.length < kChunkSize) {
      const std::size_t want = std::min(kReadPiece, kChunkSize - into.length);
      QM_TRY_ASSIGN(const std::size_t n, source.read(room.subspan(into.length, want)));
      if (n == 0)
        break;
      into.read_some();
      if (into.length == 0 && index > 0)
        started(index);
      into.length += n;
      size_ += n;
      if (size_ > kMaxFileSize)
        return FileError(FileError::Kind::kTooLarge);
      if (into.length - hashed >= kReadPiece) {
        sha_.update(room.subspan(hashed, into.length - hashed));
        hashed = into.length;
      }
    }
    sha_.update(room.subspan(hashed, into.length - hashed));
    read(index, into.length);
    return {};
  }

  // The first bytes of the chunk are in: the one before it is not the last.
  void started(std::uint64_t index) {
    {
      const std::lock_guard lock(mutex_);
      started_ = index + 1;
    }
    changed_.notify_all();
  }

  // The chunk is read whole. A short chunk is the last; after a whole one, an empty read
  // tells, and the slot it was read into holds no chunk. An empty content is one empty chunk.
  void read(std::uint64_t index, std::size_t length) {
    {
      const std::lock_guard lock(mutex_);
      if (length == 0 && index > 0) {
        in_use_[index % kSlots] = false;
        count_ = index;
      } else {
        read_ = index + 1;
        if (length < kChunkSize)
          count_ = read_;
      }
    }
    changed_.notify_all();
  }

  // Waits until `condition` holds or the sealing stops; without a sealer thread, seals the
  // chunks that are ready meanwhile.
  template <class Condition>
  void wait_sealing(Lock& lock, Condition condition) {
    while (!stopped() && !condition()) {
      if (!sealer_.joinable() && sealable())
        seal_next(lock);
      else
        changed_.wait(lock);
    }
  }

  bool stopped() const { return failure_ || stopping_; }

  // A chunk can be sealed once it is read and known to be the last or not: the content has
  // ended, or the next chunk has begun.
  bool sealable() const {
    return !stopped() && claimed_ < read_ && (count_ || claimed_ + 1 < started_);
  }

  // Takes the next chunk, seals and writes it without the lock, and frees its slot.
  void seal_next(Lock& lock) {
    const std::uint64_t index = claimed_++;
    const bool last = count_ && index + 1 == *count_;
    lock.unlock();
    FileResult<void> sealed = seal_and_add(slot(index), index, last);
    lock.lock();
    if (!sealed.ok())
      fail(std::move(sealed).error());
    in_use_[index % kSlots] = false;
    ++sealed_;
    changed_.notify_all();
  }

  void fail(FileError error) {
    if (!failure_)
      failure_ = std::move(error);
    changed_.notify_all();
  }

  // Pads the last chunk with zeros, seals the chunk in its slot and writes its blob into the
  // batch; its blob id is claimed before any file of it is made.
  FileResult<void> seal_and_add(ChunkSlot& chunk, std::uint64_t index, bool last) {
    std::size_t length = chunk.length;
    if (last) {
      const std::size_t padded = chunk_padded_length(length);
      std::fill_n(chunk.blob().data() + kEnvelopeHeadSize + length, padded - length, 0);
      length = padded;
    }
    const std::span<std::uint8_t> envelope = chunk.blob().first(length + kEnvelopeOverhead);
    QM_TRY(
        chunk_envelope_seal_in_place(key_, aad_chunk(chunk_name_, index, last ? 1 : 0), envelope));
    chunk.sealed();
    QM_TRY_ASSIGN(std::string id, blob_id_new());
    if (claim_ != nullptr)
      claim_->add(id);
    out_.chunks.push_back(id);
    out_.chunk_sizes.push_back(envelope.size());
    if (auto added = blobs_.add(id, envelope); !added.ok())
      return FileError::of_blob_write(std::move(added).error());
    return {};
  }

  std::string_view chunk_name_;
  const Key32& key_;
  BlobClaims::Claim* claim_;
  // The sealer's alone until it is joined: chunks are sealed one at a time, in order.
  BlobBatch blobs_;
  SealedContent out_;
  Sha256 sha_;              // the reader's alone
  std::uint64_t size_ = 0;  // the reader's alone
  std::array<ChunkSlot, kSlots> slots_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t read_ = 0;     // chunks read and hashed
  std::uint64_t started_ = 0;  // chunks of which a first byte was read
  std::uint64_t claimed_ = 0;  // chunks taken for sealing
  std::uint64_t sealed_ = 0;
  std::optional<std::uint64_t> count_;  // the chunks in all, once known
  std::array<bool, kSlots> in_use_{};   // from its read until its chunk is sealed
  std::optional<FileError> failure_;
  bool stopping_ = false;
  std::thread sealer_;
};

}  // namespace

FileResult<SealedContent> file_seal_chunks(const std::filesystem::path& blob_dir,
                                           std::string_view chunk_name, const Key32& key,
                                           ContentSource& source, BlobClaims::Claim* claim) {
  return ChunkSealer(blob_dir, chunk_name, key, claim).seal_all(source);
}

}  // namespace qm::core
