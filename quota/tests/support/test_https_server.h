// The shared HTTPS test server as the quota tests use it: every provider host routed to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qm/quota/provider_hosts.h"
#include "qm/testing/https_server.h"

namespace qm::quota::testing {

using qm::test::RecordedRequest;
using qm::test::ServedResponse;
using qm::test::test_cert_dir;

class TestHttpsServer : public qm::test::HttpsTestServer {
 public:
  using HttpsTestServer::HttpsTestServer;

  // libcurl connect-to rules mapping every provider host's port 443 to this server.
  std::vector<std::string> connect_to_rules() const {
    constexpr std::string_view kHosts[] = {
        kAnthropicApiHost,   kChatgptBackendHost, kOpencodeHost, kKimiCodeHostCn,
        kKimiCodeHostIntl,   kGlmHostCn,          kGlmHostIntl,  kDeepseekApiHost,
        "kimi.example.test", "localhost"};
    return HttpsTestServer::connect_to_rules(kHosts);
  }
};

}  // namespace qm::quota::testing
