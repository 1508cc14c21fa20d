// gitops/remote_address.h — remote addresses reduced to host and repository path, the identity
// key of a remote, the HTTPS credential scope and safe clone-folder names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::gitops {

struct RemoteLocation {
  std::string host;  // lower case, without user name and port
  std::string path;  // without leading/trailing "/" and without a trailing ".git"; case kept

  friend bool operator==(const RemoteLocation&, const RemoteLocation&) = default;
};

// Parses "scheme://[user@]host[:port]/path" and scp-like "[user@]host:path" addresses. Nothing
// for file:// addresses, local paths (also with a drive letter) and addresses without a path.
std::optional<RemoteLocation> remote_location_parse(std::string_view address);

// "host/path" in lower case for a parsable address, else the trimmed address without trailing
// "/" and "\" and without a final ".git", in lower case.
std::string remote_url_key(std::string_view address);

// True when both addresses have the same identity key.
bool remote_url_same(std::string_view a, std::string_view b);

// The last "/"-separated segment of the path.
std::string remote_repo_name(const RemoteLocation& location);
// The path before its last "/", or the empty text.
std::string remote_repo_owner(const RemoteLocation& location);

// "https://host[:port]" in lower case for an https address; nothing for any other scheme (a
// token must never travel over plain http), for an empty host and for a host holding "=" or a
// control character.
std::optional<std::string> repo_credential_url(std::string_view address);

// The name with control characters, '"', '*', '/', ':', '<', '>', '?', '\' and '|' replaced by
// "_", trimmed, trailing dots removed, trimmed again; nothing when that leaves nothing.
std::optional<std::string> dir_name_sanitize(std::string_view name);

// The base joined with every sanitized segment of `relative` (split at "/" and "\"); segments
// that give no name ("", ".", "..") are left out, so the result never leaves the base.
std::filesystem::path path_join_sanitized(const std::filesystem::path& base,
                                          std::string_view relative);

// path_join_sanitized(root, relative) joined with the sanitized repository name; nothing when
// the name gives no folder name.
std::optional<std::filesystem::path> repo_clone_dir(const std::filesystem::path& root,
                                                    std::string_view relative,
                                                    std::string_view name);

}  // namespace qm::gitops
