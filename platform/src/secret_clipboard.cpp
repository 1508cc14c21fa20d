/*
 * Copies a secret to the clipboard and later clears it if it is still there. Each copy raises a
 * generation counter and arms a timer with that number and a SHA-256 digest, so the plain text
 * need not be kept for the comparison. The timer, lock and exit paths all end in
 * clear_if_unchanged, which clears only while both generation and digest match.
 */
#include "qm/platform/secret_clipboard.h"

#include <sodium.h>

namespace qm::platform {

SecretClipboard::SecretClipboard(Clipboard& clipboard, Timers& timers)
    : shared_(std::make_shared<Shared>(clipboard)), timers_(timers) {}

SecretClipboard::Digest SecretClipboard::digest_of(std::span<const std::uint8_t> bytes) {
  Digest digest{};
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  return digest;
}

Result<void, ClipboardError> SecretClipboard::copy_secret(SecretString text,
                                                          std::chrono::seconds delay) {
  QM_TRY(shared_->clipboard.write_text(text.view(), ClipboardContent::kSecret));
  // The digest has to be taken before the text is cleared. A failed write has already returned
  // above, leaving the previous copy's generation and timer in force.
  const Digest digest = digest_of(text.bytes());
  text.clear();
  std::uint64_t generation = 0;
  {
    // The generation and the digest kept for the exit-time clearing change together.
    std::lock_guard lock(shared_->last_mutex);
    generation = shared_->generation.fetch_add(1) + 1;
    shared_->last_digest = digest;
  }
  // The task holds the shared state rather than this, so that state lives on even if the
  // SecretClipboard is destroyed first.
  timers_.run_after(delay, [shared = shared_, generation, digest] {
    clear_if_unchanged(*shared, generation, digest);
  });
  return {};
}

void SecretClipboard::clear_if_unchanged(Shared& shared, std::uint64_t generation,
                                         const Digest& digest) {
  // A later secret copy owns the clearing now.
  if (shared.generation.load() != generation)
    return;
  std::optional<SecretString> current = shared.clipboard.read_text();
  if (!current)
    return;
  const Digest now = digest_of(current->bytes());
  if (sodium_memcmp(now.data(), digest.data(), digest.size()) != 0)
    return;
  shared.clipboard.clear();
  // The generation is tested again under the lock: a copy made meanwhile has stored its own
  // digest, which must not be dropped.
  std::lock_guard lock(shared.last_mutex);
  if (shared.generation.load() == generation)
    shared.last_digest.reset();
}

void SecretClipboard::clear_on_lock() {
  std::optional<Digest> digest;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(shared_->last_mutex);
    digest = shared_->last_digest;
    generation = shared_->generation.load();
  }
  if (!digest)
    return;
  timers_.run_after(std::chrono::milliseconds(0), [shared = shared_, generation, d = *digest] {
    clear_if_unchanged(*shared, generation, d);
  });
}

void SecretClipboard::clear_on_exit() {
  std::optional<Digest> digest;
  {
    std::lock_guard lock(shared_->last_mutex);
    digest = shared_->last_digest;
  }
  // Runs on the calling thread, as a timer might not fire before the process ends.
  if (digest)
    clear_if_unchanged(*shared_, shared_->generation.load(), *digest);
}

std::uint64_t SecretClipboard::generation() const {
  return shared_->generation.load();
}

}  // namespace qm::platform
