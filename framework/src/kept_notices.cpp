/*
 * Stores the latest unheard notice for each window label and event name, numbered from one counter
 * shared by all windows.
 */
#include "kept_notices.h"

namespace qm::framework {

std::uint64_t KeptNotices::keep(std::string_view label, std::string_view name,
                                std::string payload_json, Clock::time_point now) {
  const std::uint64_t seq = ++last_seq_;
  kept_[Key{label, name}] = Kept{seq, now, std::move(payload_json)};
  return seq;
}

void KeptNotices::heard(std::string_view label, std::string_view name, std::uint64_t seq) {
  // If notice 4 was replaced by 5 before the report for 4 came in, the numbers differ and 5 stays
  // kept.
  const auto it = kept_.find(Key{label, name});
  if (it != kept_.end() && it->second.seq == seq)
    kept_.erase(it);
}

std::optional<KeptNotices::Claimed> KeptNotices::claim(std::string_view label,
                                                       std::string_view name,
                                                       Clock::time_point now) {
  const auto it = kept_.find(Key{label, name});
  if (it == kept_.end())
    return std::nullopt;
  // The payload is moved out before erase, which destroys the entry that it points into.
  Claimed out{it->second.seq,
              std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second.sent),
              std::move(it->second.payload_json)};
  kept_.erase(it);
  return out;
}

void KeptNotices::forget(std::string_view label) {
  std::erase_if(kept_, [label](const auto& entry) { return entry.first.first == label; });
}

}  // namespace qm::framework
