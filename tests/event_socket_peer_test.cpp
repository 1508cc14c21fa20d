// The realtime websocket client against an independent implementation, Debian's
// python3-websockets: the opening request it sends, its answer to a ping, the close without a
// status code, and wss with a CA made for the test and trusted through SSL_CERT_FILE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/net/event_socket.h"
#include "qm/testing/temp_dir.h"

namespace qm::core::net {
namespace {

// Debian's own interpreter, where python3-websockets is installed (another python3 may come
// first on PATH).
constexpr const char* kDebianPython = "/usr/bin/python3";

// The peer script running with its standard output read line by line.
class PythonPeer {
 public:
  explicit PythonPeer(const std::string& args)
      : out_(::popen((std::string(kDebianPython) + " " QM_WS_PEER " " + args).c_str(), "r")) {}
  ~PythonPeer() {
    if (out_ != nullptr)
      ::pclose(out_);
  }
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  std::optional<nlohmann::json> next() {
    char line[65536];
    if (out_ == nullptr || std::fgets(line, sizeof line, out_) == nullptr)
      return std::nullopt;
    return nlohmann::json::parse(line, nullptr, false);
  }

 private:
  FILE* out_;
};

bool peer_available() {
  return std::system(
             (std::string(kDebianPython) + " -c 'import websockets' >/dev/null 2>&1").c_str()) == 0;
}

TEST(EventSocketPeerTest, AnIndependentServerSeesOurHandshakePongAndCloseOverWsAndWss) {
  if (!peer_available()) {
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
      FAIL() << "python3-websockets is missing";
    GTEST_SKIP() << "python3-websockets is not installed";
  }
  test::TempDir dir;
  const std::string cert = (dir.path() / "cert.pem").string();
  const std::string key = (dir.path() / "key.pem").string();
  ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                         "-nodes -days 1 -subj /CN=quivermarsh-test -addext "
                         "subjectAltName=IP:127.0.0.1 -keyout " +
                         key + " -out " + cert + " >/dev/null 2>&1")
                            .c_str()),
            0);
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "wss" : "ws");
    PythonPeer peer(tls ? "--cert " + cert + " --key " + key : "");
    const auto ready = peer.next();
    ASSERT_TRUE(ready && ready->contains("port"));
    const std::string url = std::string(tls ? "wss" : "ws") +
                            "://127.0.0.1:" + std::to_string(ready->at("port").get<int>()) +
                            "/v1/events";
    if (tls)
      ::setenv("SSL_CERT_FILE", cert.c_str(), 1);
    auto socket = EventSocket::open(url, "device-token", {});
    ::unsetenv("SSL_CERT_FILE");
    ASSERT_TRUE(socket.ok()) << socket.error().cause;
    // The ping comes first and is answered inside the read that returns the notice.
    auto notice = socket.value()->read();
    ASSERT_TRUE(notice.ok()) << notice.error().cause;
    EXPECT_EQ(notice.value().data, R"({"type":"revision","revision":42})");
    socket.value()->close_without_code();

    const auto report = peer.next();
    ASSERT_TRUE(report && report->is_object());
    EXPECT_EQ(report->at("path"), "/v1/events");
    EXPECT_TRUE(report->at("subprotocol").is_null());
    EXPECT_EQ(report->at("pong"), true);
    EXPECT_EQ(report->at("close_code"), 1005) << "a close frame without status code";
    std::vector<std::string> names;
    for (const auto& header : report->at("headers")) {
      const std::string name = header[0];
      names.push_back(name);
      if (name == "Authorization") {
        EXPECT_EQ(header[1], "Bearer device-token");
      }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Authorization", "Connection", "Host", "Sec-WebSocket-Key",
                                        "Sec-WebSocket-Version", "Upgrade"}));
  }
}

}  // namespace
}  // namespace qm::core::net
