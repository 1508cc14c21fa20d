/*
 * Implements the scripted HTTP transport and the file, environment and token helpers of the quota
 * tests. A test queues steps on ScriptedTransport; transports from create() share that one queue,
 * so get() takes the front step whichever transport receives the request. Requests are recorded in
 * the same owner, which must outlive its transports.
 */
#include "support/fakes.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "qm/core/util/base64.h"

namespace qm::quota::testing {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because strncasecmp alone would accept a prefix, and views need
  // not end in a null.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string SeenRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name))
      return v;
  }
  // A missing header and an empty one both give ""; has_header tells them apart.
  return {};
}

bool SeenRequest::has_header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name))
      return true;
  }
  return false;
}

class ScriptedTransport::Transport final : public HttpTransport {
 public:
  explicit Transport(ScriptedTransport& owner) : owner_(owner) {}

  Result<HttpReply, TransportFailure> get(const HttpGet& request) override {
    SeenRequest seen{std::string(request.url),
                     {},
                     std::string(request.user_agent),
                     request.connect_timeout,
                     request.timeout};
    for (const auto& h : request.headers)
      seen.headers.emplace_back(h.name, std::string(h.value.view()));
    // Recorded before the script is consulted, so an unexpected request still shows up in seen().
    owner_.seen_.push_back(seen);
    if (owner_.steps_.empty()) {
      ADD_FAILURE() << "unexpected request to " << seen.url;
      return TransportFailure{false, "no scripted answer"};
    }
    // The step leaves the queue before its action runs, so the action may queue further steps.
    Step step = std::move(owner_.steps_.front());
    owner_.steps_.pop_front();
    if (step.before)
      step.before(seen);
    return std::move(step.outcome);
  }

 private:
  ScriptedTransport& owner_;
};

ScriptedTransport& ScriptedTransport::reply(std::uint16_t status, std::string body) {
  steps_.push_back({HttpReply{status, std::move(body)}, {}});
  return *this;
}

ScriptedTransport& ScriptedTransport::fail_with(TransportFailure failure) {
  steps_.push_back({std::move(failure), {}});
  return *this;
}

ScriptedTransport& ScriptedTransport::then(std::function<void(const SeenRequest&)> action) {
  // Attaches to the step queued last, so a reply or fail_with must come first: reply(401,
  // "").then(f).reply(200, "ok") runs f before the 401 is returned.
  steps_.back().before = std::move(action);
  return *this;
}

Result<std::unique_ptr<HttpTransport>, TransportFailure> ScriptedTransport::create() {
  return std::unique_ptr<HttpTransport>(std::make_unique<Transport>(*this));
}

std::filesystem::path TempHome::write(const std::filesystem::path& relative,
                                      std::string_view content) const {
  const auto full = dir_.path() / relative;
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return full;
}

MapEnvironment TempHome::env() const {
  MapEnvironment env;
  env.set("HOME", dir_.path().string());
  return env;
}

std::string jwt_with_payload(std::string_view payload_json) {
  const auto bytes =
      std::span(reinterpret_cast<const std::uint8_t*>(payload_json.data()), payload_json.size());
  // Only the middle part depends on the input; the last is fixed text, not a computed signature.
  return "eyJhbGciOiJub25lIn0." + base64_encode(bytes, Base64Alphabet::kUrlNoPadding) + ".sig";
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  // A file that cannot be opened yields an empty string, just like an empty file.
  return out.str();
}

}  // namespace qm::quota::testing
