// platform/network_cost.h — whether this device's internet connection is billed by volume, so
// that downloads that can wait (files kept offline) are left for another connection.
#pragma once

#include <atomic>

namespace qm::platform {

class NetworkCost {
 public:
  virtual ~NetworkCost() = default;
  // True on a metered connection; false when that cannot be told.
  virtual bool metered() = 0;
};

// The session's network monitor (NetworkManager, or the portal inside a sandbox); a monitor that
// knows nothing of costs answers false.
class GioNetworkCost final : public NetworkCost {
 public:
  bool metered() override;
};

// A connection whose cost the caller sets, for tests and headless runs.
class FixedNetworkCost final : public NetworkCost {
 public:
  explicit FixedNetworkCost(bool metered = false) : metered_(metered) {}
  bool metered() override { return metered_.load(); }
  void set(bool metered) { metered_.store(metered); }

 private:
  std::atomic<bool> metered_;
};

}  // namespace qm::platform
