// The notices aimed at one window that no listener of its page has heard yet: an event sent
// while the window's page was still loading, or before the view that listens for it was on
// screen, waits here (the latest of each name) until the page listens for that name.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm::framework {

// Main thread only, as the windows are.
class KeptNotices {
 public:
  using Clock = std::chrono::steady_clock;

  struct Claimed {
    std::uint64_t seq;
    std::chrono::milliseconds age;  // how long ago the notice was sent
    std::string payload_json;
  };

  // Keeps the notice for the window until it is heard or claimed, in place of an older one of
  // the same name, and returns its number: later notices have higher numbers.
  std::uint64_t keep(std::string_view label, std::string_view name, std::string payload_json,
                     Clock::time_point now);
  // A listener heard notice `seq`: it is dropped unless a newer one of its name took its place.
  void heard(std::string_view label, std::string_view name, std::uint64_t seq);
  // Hands out the kept notice of that name for the window, and forgets it; none when every
  // notice of that name was heard.
  std::optional<Claimed> claim(std::string_view label, std::string_view name,
                               Clock::time_point now);
  // The window is gone: its notices go with it.
  void forget(std::string_view label);

 private:
  struct Kept {
    std::uint64_t seq;
    Clock::time_point sent;
    std::string payload_json;
  };
  using Key = std::pair<std::string, std::string>;  // window label, event name

  std::uint64_t last_seq_ = 0;
  std::map<Key, Kept, std::less<>> kept_;
};

}  // namespace qm::framework
