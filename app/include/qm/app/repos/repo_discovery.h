// app/repos/repo_discovery.h — finding repositories before they are added: the working copies
// under a folder, matched against the stored repositories; one folder's facts; and the
// repositories a hosting account's token can see, marked when they are stored already.
// None of them writes anything.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/repos/repo_services.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"
#include "qm/gitops/remote_list.h"
#include "qm/gitops/working_copy.h"

// The answers of repo_inspect and repo_remote_list, written beside the git library's own types
// so that the result writer finds them.
namespace qm::gitops {
void write_json(core::JsonWriter& w, const RepoInspect& inspect);
void write_json(core::JsonWriter& w, const RemoteRepo& repo);
}  // namespace qm::gitops

namespace qm::app {

struct ScannedRepo {
  std::string path;
  std::optional<std::string> remote_url;
  std::optional<std::string> branch;
  std::string name;   // the remote's repository name, else the folder's name
  std::string group;  // the remote's owner path, else empty
  std::optional<std::string> matched_id;
  std::optional<std::string> matched_name;
  bool linked = false;  // the match's local path on this device is exactly `path`
  friend bool operator==(const ScannedRepo&, const ScannedRepo&) = default;
};

// The working-copy folders below a scanned folder are looked into at most this many at a time.
inline constexpr std::size_t kScanWorkers = 8;
// How many folder levels below the scanned folder a working copy is looked for.
inline constexpr std::size_t kScanDepth = 4;

void write_json(core::JsonWriter& w, const ScannedRepo& repo);

// The scan row of a found folder: its remote's name and owner, and the first record (in
// registry order) with the same remote.
ScannedRepo scanned_repo_build(const std::filesystem::path& folder, gitops::RepoInspect inspect,
                               const std::vector<RepoRecord>& records);

// `repo_scan`: requires git; "目录不存在：<folder>" unless "~"-expanded `root` is a folder;
// every working copy up to four levels down, sorted by path bytes.
Result<std::vector<ScannedRepo>, CmdError> repo_scan(RepoServices& repos, std::string root);

// `repo_inspect`: requires git; whether the "~"-expanded folder is a working copy, with its
// remote and branch.
Result<gitops::RepoInspect, CmdError> repo_inspect(RepoServices& repos, std::string path);

// `repo_remote_list`: the repositories the GitHub, GitLab or Gitee key of the item can see,
// each marked `exists` when its SSH or HTTPS address names a stored repository. Failures of the
// listing answer "hosting", with the item's base address noted when it has one.
Result<std::vector<gitops::RemoteRepo>, CmdError> repo_remote_list(RepoServices& repos,
                                                                   std::string credential_id);

}  // namespace qm::app
