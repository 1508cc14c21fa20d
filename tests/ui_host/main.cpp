// qm-ui-host: the back end and the built interface for the browser tests. Runs the program's
// commands over the vault of a data folder and serves the interface on 127.0.0.1; writes one
// line {"port": N, "key": "..."} on standard output once it listens, and ends when standard
// input closes. A test program only, not installed.
//
// Usage: qm-ui-host --dist <built interface folder> --data <data folder> [--home <folder>]
//                   [--quota-port <port> --quota-ca <CA file>] [--hosting-ca <CA file>]
//                   [--update-endpoint <https address> --update-ca <CA file>
//                    --update-key <base64 of a minisign public key> [--update-target <file>]]
// The SSH commands take <home>/.ssh for the user's and the quota monitor the AI tools' logins
// below <home>; without --home, <data folder>/home, so that a test never reaches the real home
// folder. The quota options name qm-test-quota-server, which then answers for every AI
// provider's host; --hosting-ca is the CA the hosting listings trust, so that a self-hosted
// GitLab or GitHub address can name a local test server. The update options point the updater
// at a manifest server and its key; --update-target names the program file an installation
// replaces (without it, installing is blocked and the download site offered).
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "host_backend.h"
#include "http_host.h"
#include "qm/core/crypto/random.h"
#include "qm/core/util/hex.h"

namespace {

int usage() {
  std::cerr << "usage: qm-ui-host --dist <folder> --data <folder> [--home <folder>] "
               "[--quota-port <port> --quota-ca <file>] [--hosting-ca <file>] "
               "[--update-endpoint <url> --update-ca <file> --update-key <base64> "
               "[--update-target <file>]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qm;
  // A page that goes away must fail the write with EPIPE, not end the host.
  std::signal(SIGPIPE, SIG_IGN);
  // Standard output carries the one line the tests read; the log (the agent's start) goes to
  // standard error.
  spdlog::set_default_logger(spdlog::stderr_logger_mt("qm-ui-host"));
  std::filesystem::path dist;
  std::filesystem::path data;
  std::filesystem::path home;
  std::optional<ui_host::QuotaPeer> quota;
  std::optional<ui_host::UpdatePeer> update;
  const auto update_peer = [&update]() -> ui_host::UpdatePeer& {
    return update ? *update : update.emplace();
  };
  std::optional<std::string> hosting_ca;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--dist")
      dist = argv[i + 1];
    else if (flag == "--data")
      data = argv[i + 1];
    else if (flag == "--home")
      home = argv[i + 1];
    else if (flag == "--quota-port")
      (quota ? *quota : quota.emplace()).port = static_cast<std::uint16_t>(std::stoul(argv[i + 1]));
    else if (flag == "--quota-ca")
      (quota ? *quota : quota.emplace()).ca_file = argv[i + 1];
    else if (flag == "--update-endpoint")
      update_peer().endpoint = argv[i + 1];
    else if (flag == "--update-ca")
      update_peer().ca_file = argv[i + 1];
    else if (flag == "--update-key")
      update_peer().public_key = argv[i + 1];
    else if (flag == "--update-target")
      update_peer().target = argv[i + 1];
    else if (flag == "--hosting-ca")
      hosting_ca = argv[i + 1];
    else
      return usage();
  }
  if (dist.empty() || data.empty() || argc % 2 == 0)
    return usage();

  std::array<std::uint8_t, 32> key_bytes{};
  if (!core::random_fill(key_bytes).ok()) {
    std::cerr << "qm-ui-host: no random bytes\n";
    return 1;
  }
  if (home.empty())
    home = data / "home";
  auto backend = ui_host::HostBackend::open(data, home, quota, update, hosting_ca);
  if (!backend.ok()) {
    std::cerr << "qm-ui-host: " << backend.error() << '\n';
    return 1;
  }
  const std::string key = hex_encode(key_bytes);
  auto host = ui_host::HttpHost::start({dist, key}, **backend);
  if (!host.ok()) {
    std::cerr << "qm-ui-host: " << host.error() << '\n';
    return 1;
  }
  const auto agent = (*backend)->agent_socket();
  std::cout << nlohmann::json{{"port", (*host)->port()},
                              {"key", key},
                              {"agent", agent ? nlohmann::json(agent->string()) : nullptr}}
                   .dump()
            << std::endl;

  while (std::cin.get() != EOF) {
  }
  // The connection threads may still be inside a call or an event stream: the process ends
  // without unwinding them. The vault file is SQLite and keeps every committed change.
  std::fflush(nullptr);
  std::_Exit(0);
}
