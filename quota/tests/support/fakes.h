// Test stand-ins for the quota library's surroundings: a clock moved by hand, a transport that
// answers from a script and records what it was asked, and a temporary home folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qm/quota/clock.h"
#include "qm/quota/credential.h"
#include "qm/quota/environment.h"
#include "qm/quota/http_transport.h"
#include "qm/testing/temp_dir.h"

namespace qm::quota::testing {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t wall_ms = 1'760'000'000'000) : wall_(wall_ms) {}
  std::int64_t wall_ms() const override { return wall_; }
  std::chrono::steady_clock::time_point monotonic() const override { return mono_; }

  void set_wall(std::int64_t ms) { wall_ = ms; }
  // Moves both clocks.
  void advance(std::chrono::milliseconds by) {
    wall_ += by.count();
    mono_ += by;
  }

 private:
  std::int64_t wall_;
  std::chrono::steady_clock::time_point mono_{};
};

// One request the scripted transport received, with header values in the clear for asserting.
struct SeenRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string user_agent;
  std::chrono::milliseconds connect_timeout;
  std::chrono::milliseconds timeout;

  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

// Answers each request with the next scripted step (a reply or a failure); the step may also
// run an action first, such as rewriting a login file. No step left fails the test loudly.
class ScriptedTransport final : public HttpTransportFactory {
 public:
  struct Step {
    Result<HttpReply, TransportFailure> outcome = HttpReply{};
    std::function<void(const SeenRequest&)> before;
  };

  ScriptedTransport& reply(std::uint16_t status, std::string body);
  ScriptedTransport& fail_with(TransportFailure failure);
  ScriptedTransport& then(std::function<void(const SeenRequest&)> action);

  const std::vector<SeenRequest>& seen() const { return seen_; }
  Result<std::unique_ptr<HttpTransport>, std::string> create() override;

 private:
  class Transport;
  std::deque<Step> steps_;
  std::vector<SeenRequest> seen_;
};

// A temporary folder per test, used as HOME; removed at the end.
class TempHome {
 public:
  const std::filesystem::path& path() const { return dir_.path(); }
  // Writes a file below the home folder, creating its folders.
  std::filesystem::path write(const std::filesystem::path& relative,
                              std::string_view content) const;
  // An environment with HOME set to this folder and nothing else.
  MapEnvironment env() const;

 private:
  qm::test::TempDir dir_{"quota"};
};

// A JWT-shaped token whose payload is the given JSON text.
std::string jwt_with_payload(std::string_view payload_json);

// The bytes of a file.
std::string read_file(const std::filesystem::path& path);

}  // namespace qm::quota::testing
