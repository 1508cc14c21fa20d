// app/updater/update_config.h — where the updater looks for new versions, the key packages must
// be signed with, the download site, the limits of its requests, and the program file an update
// replaces. The program takes all of it from its build and the running executable; tests hand
// in their own server, CA and key.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/net/http_client.h"

namespace qm::app {

// This build's packages in the manifest's "platforms", in the order they are looked up.
inline constexpr std::array<std::string_view, 2> kUpdatePlatformKeys = {"linux-x86_64-bin",
                                                                        "linux-x86_64"};
// The largest package downloaded; a larger one is refused before it fills memory.
inline constexpr std::uint64_t kMaxUpdatePackageBytes = std::uint64_t{512} << 20;

struct UpdaterConfig {
  std::string endpoint;    // the manifest's https address; empty in a build without one
  std::string public_key;  // base64 of the minisign public-key file; empty without one
  std::string site;        // the download site's root address
  std::string ca_file;     // a CA file to trust instead of the system's (tests only)
  // The manifest request: 30 s to connect, 30 s for the whole exchange.
  core::net::HttpTimeouts manifest_timeouts{.connect = std::chrono::seconds(30),
                                            .head = std::chrono::seconds(30),
                                            .body = std::chrono::seconds(30),
                                            .idle = {},
                                            .total = std::chrono::seconds(30)};
  // The package: 30 s to connect, then no bound on the whole as long as no read waits 60 s.
  core::net::HttpTimeouts download_timeouts{.connect = std::chrono::seconds(30),
                                            .head = std::chrono::seconds(60),
                                            .body = {},
                                            .idle = std::chrono::seconds(60),
                                            .total = {}};
  std::uint64_t max_package = kMaxUpdatePackageBytes;
  // The installed program file an update replaces; empty when it could not be found.
  std::filesystem::path target;
};

// The build's endpoint, key and site, and the running executable's real path.
UpdaterConfig program_update_config();

// Why this build cannot look for updates at all (no endpoint or no key), or none.
std::optional<std::string> update_disabled_reason(const UpdaterConfig& config);

// Why this copy cannot replace itself (its file unknown, or its folder not writable by the
// user, as for a system package), or none.
std::optional<std::string> update_install_blocked_reason(const std::filesystem::path& target);

// The manifest address with its template fields replaced ("{{current_version}}", "{{target}}",
// "{{arch}}", "{{bundle_type}}", also percent-encoded).
std::string update_endpoint_for(std::string_view endpoint, std::string_view current_version);

}  // namespace qm::app
