// platform/secret_clipboard.h — copying a secret to the clipboard and clearing it again after a
// delay, but only while the clipboard still holds exactly that text and no later secret copy
// has happened.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "qm/platform/clipboard.h"
#include "qm/platform/timers.h"

namespace qm::platform {

// One per process. The clipboard and the timers must outlive every pending clearing.
class SecretClipboard {
 public:
  SecretClipboard(Clipboard& clipboard, Timers& timers);

  // Puts the text on the clipboard marked as a secret and schedules its clearing after
  // `delay`. The text is wiped on every path. On failure nothing is scheduled, the copy
  // generation is unchanged and an earlier pending clearing still runs.
  Result<void, ClipboardError> copy_secret(SecretString text, std::chrono::seconds delay);
  // For a lock: the clearing the last secret copy would get at its delay runs now instead, on
  // the timers as that one does (so a lock on any thread never waits for the clipboard): it
  // clears the clipboard when that copy is still there unchanged and no later copy was made.
  // Nothing is scheduled when no secret was copied or the last one has been cleared.
  void clear_on_lock();
  // For an orderly exit: clears the clipboard at once when the last secret copy is still there
  // unchanged, so no secret outlives the program; otherwise leaves the clipboard alone.
  void clear_on_exit();
  // The number of successful secret copies so far.
  std::uint64_t generation() const;

 private:
  using Digest = std::array<std::uint8_t, 32>;
  struct Shared {
    explicit Shared(Clipboard& c) : clipboard(c) {}
    Clipboard& clipboard;
    std::atomic<std::uint64_t> generation{0};
    std::mutex last_mutex;
    std::optional<Digest> last_digest;  // of the newest copy, until it is cleared or replaced
  };

  static Digest digest_of(std::span<const std::uint8_t> bytes);
  static void clear_if_unchanged(Shared& shared, std::uint64_t generation, const Digest& digest);

  // Shared with the pending clearings, which may run after this object is gone.
  std::shared_ptr<Shared> shared_;
  Timers& timers_;
};

}  // namespace qm::platform
