// tests/ui_host/http_host.h — the host's loopback server: the built interface, the command
// calls and the event streams, on 127.0.0.1 only, every request carrying the run's key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "host_backend.h"

namespace qm::ui_host {

struct HostOptions {
  std::filesystem::path dist;  // the built interface (index.html and its assets)
  std::string key;             // the value every request must send as "x-qm-key"
};

class HttpHost {
 public:
  // Listens on 127.0.0.1 at a port the system picks. Fails with a text.
  static Result<std::unique_ptr<HttpHost>, std::string> start(HostOptions options,
                                                              HostBackend& backend);
  ~HttpHost();

  std::uint16_t port() const;

  struct Impl;

 private:
  explicit HttpHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::ui_host
