// gitops/remote_list.h — listing the repositories an access token can see on GitHub, GitLab or
// Gitee through their REST APIs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/gitops/host_key.h"
#include "qm/gitops/http_transport.h"

namespace qm::gitops {

struct RemoteRepo {
  std::string name;
  std::string group;
  std::string full_name;
  std::string ssh_url;
  std::string https_url;
  std::optional<std::string> default_branch;
  std::optional<std::string> description;
  bool is_private = false;
  bool fork = false;
  bool archived = false;
  std::optional<std::string> pushed_at;
  bool exists = false;  // filled by the caller that knows the vault
  friend bool operator==(const RemoteRepo&, const RemoteRepo&) = default;
};

class RemoteListError {
 public:
  enum class Kind : std::uint8_t { kUnauthorized, kForbidden, kStatus, kDecode, kNetwork };

  static RemoteListError unauthorized() { return {Kind::kUnauthorized, {}, {}, 0}; }
  static RemoteListError forbidden(std::string message) {
    return {Kind::kForbidden, {}, std::move(message), 0};
  }
  static RemoteListError status(GitHost host, std::uint16_t code) {
    return {Kind::kStatus, host, {}, code};
  }
  static RemoteListError decode(GitHost host) { return {Kind::kDecode, host, {}, 0}; }
  static RemoteListError network(GitHost host, std::string message) {
    return {Kind::kNetwork, host, std::move(message), 0};
  }

  Kind kind() const { return kind_; }
  GitHost host() const { return host_; }
  const std::string& message() const { return message_; }
  std::uint16_t status_code() const { return status_; }
  friend bool operator==(const RemoteListError&, const RemoteListError&) = default;

 private:
  RemoteListError(Kind k, GitHost h, std::string m, std::uint16_t s)
      : kind_(k), host_(h), message_(std::move(m)), status_(s) {}
  Kind kind_;
  GitHost host_ = GitHost::kGitHub;
  std::string message_;
  std::uint16_t status_ = 0;
};

// The user-facing text of the error.
std::string remote_list_error_text(const RemoteListError& error);

// The maximum number of pages one listing reads (100 repositories each).
inline constexpr int kMaxListPages = 30;

// Lists every repository the token can see, page by page, through `transport`. `base_url` is a
// self-hosted GitHub or GitLab address (ignored for Gitee); it must be https, because the token
// travels with every request. Any failure ends the call and drops the rows read so far.
Result<std::vector<RemoteRepo>, RemoteListError> remote_repo_list(
    GitHost host, std::optional<std::string_view> base_url, const SecretString& token,
    HttpTransport& transport);

// As above over the HTTPS client's transport with the given options (the program passes the
// defaults).
Result<std::vector<RemoteRepo>, RemoteListError> remote_repo_list(
    GitHost host, std::optional<std::string_view> base_url, const SecretString& token,
    const HttpsOptions& options = {});

// One element of an answer array as a row, or nothing when it lacks a required member.
// `element_json` is the element's JSON text.
std::optional<RemoteRepo> remote_repo_from_json(GitHost host, std::string_view element_json);

}  // namespace qm::gitops
