// app/tests/quota/quota_test_bed.h — the quota monitor over a real unlocked vault: a transport that
// answers each provider address from its own script (readings run in parallel, so answers are
// routed by address, not by order) and can hold every request until the test lets it go, a clock
// moved by hand, a temporary home folder for the AI tools' logins, and recorded notifications.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "qm/app/quota/quota_subsystem.h"
#include "qm/platform/notifier.h"
#include "qm/quota/environment.h"
#include "recording_log.h"
#include "unlocked_vault_fixture.h"

namespace qm::app::testbed {

inline constexpr std::string_view kDeepseekUrl = "https://api.deepseek.com/user/balance";
inline constexpr std::string_view kOpencodeUrl = "https://opencode.ai/zen/go/v1/usage";
inline constexpr std::string_view kClaudeUrl = "https://api.anthropic.com/api/oauth/usage";

class RoutedTransport final : public quota::HttpTransportFactory {
 public:
  // From now on the address answers so, every time.
  void answer(std::string_view url, std::uint16_t status, std::string body) {
    std::lock_guard lock(mutex_);
    routes_.insert_or_assign(std::string(url), quota::HttpReply{status, std::move(body)});
  }
  void refuse(std::string_view url) {
    std::lock_guard lock(mutex_);
    routes_.insert_or_assign(std::string(url),
                             quota::TransportFailure{false, "Connection refused"});
  }
  // Every request waits until release().
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }
  // Waits until `n` requests are waiting under hold().
  void wait_for_waiting(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= n; });
  }
  std::size_t requests(std::string_view url) {
    std::lock_guard lock(mutex_);
    const auto it = count_.find(std::string(url));
    return it == count_.end() ? 0 : it->second;
  }
  std::size_t total() {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& [url, c] : count_)
      n += c;
    return n;
  }

  Result<std::unique_ptr<quota::HttpTransport>, std::string> create() override {
    return std::unique_ptr<quota::HttpTransport>(new Transport(*this));
  }

 private:
  using Step = Result<quota::HttpReply, quota::TransportFailure>;
  struct Transport final : quota::HttpTransport {
    explicit Transport(RoutedTransport& owner) : owner_(owner) {}
    Step get(const quota::HttpGet& request) override { return owner_.serve(request.url); }
    RoutedTransport& owner_;
  };

  Step serve(std::string_view url) {
    std::unique_lock lock(mutex_);
    ++count_[std::string(url)];
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    --waiting_;
    const auto route = routes_.find(std::string(url));
    if (route == routes_.end())
      return fail(quota::TransportFailure{false, "no route"});
    return route->second;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Step> routes_;
  std::map<std::string, std::size_t> count_;
  std::size_t waiting_ = 0;
  bool held_ = false;
};

class ManualQuotaClock final : public Clock {
 public:
  std::int64_t wall_ms() const override { return now_.load(); }
  std::chrono::steady_clock::time_point monotonic() const override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_.load()));
  }
  void set(std::int64_t ms) { now_ = ms; }
  void advance(std::int64_t ms) { now_ += ms; }

 private:
  std::atomic<std::int64_t> now_{1'800'000'000'000};
};

class QuotaTest : public UnlockedVaultTest {
 protected:
  QuotaTest()
      : env_({{"HOME", home_.path().string()}}),
        monitor_({.state = bed_.state(),
                  .events = bed_.backend().events(),
                  .notifier = notices_,
                  .log = bed_.log(),
                  .worker_log = worker_log_,
                  .states = bed_.backend().states(),
                  .env = env_,
                  .clock = clock_,
                  .transports = transport_}) {}

  QuotaServices& services() { return monitor_.services(); }
  QuotaHub& hub() { return monitor_.hub(); }

  // An api_key item and an ai_subscription entry linked to it.
  std::string api_key(std::string name, std::string provider, std::string variant = "") {
    nlohmann::json data = {{"name", name}, {"key", "sk-" + name}, {"provider", provider}};
    if (!variant.empty())
      data["variant"] = variant;
    return create("api_key", data);
  }
  std::string entry(nlohmann::json body) { return create("ai_subscription", body); }

  void write_home(const std::filesystem::path& relative, std::string_view content) {
    const auto path = home_.path() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }

  void refresh(nlohmann::json ids = nlohmann::json::array()) {
    ok("quota_refresh", {{"ids", ids}, {"interactive", true}});
  }
  // The quota_list row of an entry.
  nlohmann::json row(std::string_view id) {
    for (const auto& r : ok("quota_list"))
      if (r["id"] == id)
        return r;
    ADD_FAILURE() << "no row " << id;
    return {};
  }
  // Whether a log line so far holds the text.
  bool logged(std::string_view text) {
    for (auto& line : bed_.log().take())
      log_lines_.push_back(std::move(line));
    for (const auto& line : log_lines_)
      if (line.find(text) != std::string::npos)
        return true;
    return false;
  }
  std::size_t quota_events() {
    std::size_t n = 0;
    for (const auto& name : bed_.event_names())
      n += name == "quota-changed";
    return n;
  }

  qm::test::TempDir home_{"quota-home"};
  quota::MapEnvironment env_;
  ManualQuotaClock clock_;
  RoutedTransport transport_;
  platform::RecordingNotifier notices_;
  qm::test::RecordingLog worker_log_;
  QuotaSubsystem monitor_;
  std::vector<std::string> log_lines_;
};

}  // namespace qm::app::testbed
