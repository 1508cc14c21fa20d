// qm/testing/wipe_record.h — a watch on the zeroing of the buffers that carry calls in: it keeps
// a copy of each buffer before it is zeroed and after, so a test can tell that the buffers that
// held a secret were the ones zeroed, and that none still holds it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/framework/incoming_wipe.h"

namespace qm::test {

class WipeRecord final : public framework::IncomingWipeWatch {
 public:
  using Kind = framework::IncomingBuffer;

  WipeRecord() { framework::set_incoming_wipe_watch(this); }
  WipeRecord(const WipeRecord&) = delete;
  WipeRecord& operator=(const WipeRecord&) = delete;
  ~WipeRecord() override { framework::set_incoming_wipe_watch(nullptr); }

  void before_wipe(Kind kind, std::string_view bytes) override {
    const std::lock_guard lock(mutex_);
    before_.emplace_back(kind, std::string(bytes));
  }
  void after_wipe(Kind kind, std::string_view bytes) override {
    const std::lock_guard lock(mutex_);
    after_.emplace_back(kind, std::string(bytes));
  }

  // How many buffers of the kind held the text just before they were zeroed, and after.
  int held_before(Kind kind, std::string_view text) const { return count(before_, kind, text); }
  int held_after(Kind kind, std::string_view text) const { return count(after_, kind, text); }

 private:
  using Seen = std::vector<std::pair<Kind, std::string>>;
  int count(const Seen& seen, Kind kind, std::string_view text) const {
    const std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [k, bytes] : seen)
      n += k == kind && bytes.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  mutable std::mutex mutex_;
  Seen before_;
  Seen after_;
};

}  // namespace qm::test
