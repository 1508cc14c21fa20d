// gitops/host_key.h — turning an unverified SSH host key into a question for the user: which
// server an SSH remote reaches, its host keys and fingerprints (OpenSSH's ssh -G, ssh-keyscan,
// ssh-keygen), and recording the accepted keys in known_hosts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"
#include "qm/gitops/git_error.h"

namespace qm::gitops {

// A failure of the host-key operations: the text shown to the user.
struct HostKeyError {
  std::string message;
  friend bool operator==(const HostKeyError&, const HostKeyError&) = default;
};

// The kind of a repository-hosting provider. The order is the variant's number.
enum class GitHost : std::uint8_t { kGitHub = 0, kGitLab = 1, kGitee = 2 };

// "github", "gitlab" and "gitee" in any ASCII letter case; nothing for any other text (the
// name is not trimmed).
std::optional<GitHost> git_host_kind(std::string_view name);

// The label used in messages: "GitHub", "GitLab", "Gitee".
std::string_view git_host_label(GitHost host);

struct HostKeyScan {
  std::string host_label;                 // "host:port", "[v6]:port" for an address with ":"
  std::vector<std::string> fingerprints;  // "TYPE  SHA256:..." per key, never empty
  std::vector<std::string> lines;         // known_hosts lines "pattern type base64", never empty
};

// Host and optional port of an ssh:// or scp-like remote address.
struct SshTarget {
  std::string host;
  std::optional<std::uint16_t> port;
  friend bool operator==(const SshTarget&, const SshTarget&) = default;
};

// Reads the SSH target of an address: "ssh://[user@]host[:port]/..." (scheme in any case,
// "[v6]" hosts) or "[user@]host:path". Nothing for other schemes, local paths, bad ports and
// hosts that fail ssh_host_safe.
std::optional<SshTarget> ssh_target_parse(std::string_view url);

// The text when it may be handed to an OpenSSH program as a host: not empty, not starting with
// "-", no white space, no control character.
std::optional<std::string_view> ssh_host_safe(std::string_view host);

// The value of `key` in "ssh -G" output (first line "key value", value trimmed), or nothing.
std::optional<std::string> ssh_config_value(std::string_view output, std::string_view key);

// "{program}：{context}：{first stderr line}" (or without the line when stderr has none).
std::string ssh_tool_error(const std::filesystem::path& program, std::string_view stderr_bytes,
                           std::string_view context);

// The three OpenSSH programs a scan runs.
struct SshTools {
  std::filesystem::path ssh, ssh_keyscan, ssh_keygen;
};

// The programs that come with the git installation found by git_find (beside git, then in its
// usr/bin folder, else found on PATH).
Result<SshTools, HostKeyError> ssh_tools_from_git();

// Resolves the URL's target through "ssh -G", fetches the server's keys with ssh-keyscan and
// their fingerprints with ssh-keygen. The known_hosts name is the configured HostKeyAlias, else
// the HostName that ssh -G reports, which is the name OpenSSH looks up. Fails with the text for
// the user; no partial scan is returned.
Result<HostKeyScan, HostKeyError> host_key_scan(std::string_view url, const SshTools& tools);
// As above with ssh_tools_from_git().
Result<HostKeyScan, HostKeyError> host_key_scan(std::string_view url);

// Appends the scan's lines that the file does not already hold (a line counts as present when
// some trimmed file line equals it) to the known_hosts file, creating it and its folders when
// missing. When nothing is new the file is not touched. Fails with the text for the user;
// lines written before a write failure stay.
Result<void, HostKeyError> known_hosts_append(const HostKeyScan& scan,
                                              const std::filesystem::path& path);

// True when a failed git run stopped at an unknown SSH host key, and false for a changed key
// and for every error without standard error.
bool host_key_unverified(const GitError& error);

}  // namespace qm::gitops
