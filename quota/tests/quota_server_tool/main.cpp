// qm-test-quota-server: the AI providers' usage endpoints as the browser tests need them, served
// over HTTPS on loopback with the test CA. Writes one line {"port": N, "ca": "<CA file>"} on
// standard output once it listens; each line read on standard input,
// {"path": "/user/balance", "status": 200, "body": "..."}, sets what that path answers from then
// on (a path never set answers 404); "body_base64" in place of "body" gives bytes that are no
// text (a program); "piece" and "pause_ms" send the body in pieces of that many bytes with that
// pause between them, to play a slow download. Ends when standard input closes.
// A test program only.
#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/util/base64.h"
#include "support/test_https_server.h"

int main() {
  using qm::quota::testing::RecordedRequest;
  using qm::quota::testing::ServedResponse;
  std::mutex mutex;
  std::map<std::string, ServedResponse> answers;
  qm::quota::testing::TestHttpsServer server([&](const RecordedRequest& request) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    std::lock_guard lock(mutex);
    const auto it = answers.find(path);
    return it != answers.end() ? it->second : ServedResponse(404, R"({"message":"no answer"})");
  });
  std::cout << nlohmann::json{{"port", server.port()},
                              {"ca", qm::quota::testing::test_cert_dir() + "/ca.pem"}}
                   .dump()
            << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    const auto set = nlohmann::json::parse(line, nullptr, false);
    if (!set.is_object() || !set.contains("path")) {
      std::cerr << "qm-test-quota-server: not an answer: " << line << '\n';
      continue;
    }
    std::string body = set.value("body", std::string());
    if (set.contains("body_base64")) {
      const auto bytes = qm::base64_decode(set.value("body_base64", std::string()));
      if (!bytes) {
        std::cerr << "qm-test-quota-server: body_base64 is not base64: " << line << '\n';
        continue;
      }
      body.assign(bytes->begin(), bytes->end());
    }
    std::lock_guard lock(mutex);
    ServedResponse answer(set.value("status", 200u), std::move(body));
    answer.piece = set.value("piece", std::size_t{0});
    answer.pause = std::chrono::milliseconds(set.value("pause_ms", 0));
    answers[set["path"].get<std::string>()] = std::move(answer);
  }
  return 0;
}
