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

#include "qm/core/util/clock.h"
#include "qm/quota/credential.h"
#include "qm/quota/environment.h"
#include "qm/quota/http_transport.h"
#include "qm/testing/temp_dir.h"

namespace qm::quota::testing {

// The readings' clock in tests, starting at a fixed date in 2025 unless told otherwise.
class FakeClock final : public ManualClock {
 public:
  explicit FakeClock(std::int64_t wall_ms = 1'760'000'000'000) : ManualClock(wall_ms) {}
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
  Result<std::unique_ptr<HttpTransport>, TransportFailure> create() override;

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
