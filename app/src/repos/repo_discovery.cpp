/*
 * Finds repos under a local folder, inspects a single folder, and lists the repos a hosting key
 * can reach. A scan checks the folder, loads the stored records once, inspects the found folders
 * through fan_out and sorts the rows by path. The remote listing first reads what it needs from
 * the vault and calls the hosting service only after with_vault has returned. Scan rows and remote
 * rows are both matched to stored records by remote address, so the caller can tell known repos
 * from new ones.
 */
#include "qm/app/repos/repo_discovery.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "qm/app/command/path_args.h"
#include "qm/app/repos/repo_paths.h"
#include "qm/app/repos/repo_records.h"
#include "qm/core/json/body_members.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/util/fan_out.h"
#include "qm/core/vault/item_store.h"
#include "qm/gitops/host_key.h"
#include "qm/gitops/path_display.h"
#include "qm/gitops/remote_address.h"

namespace qm::gitops {

void write_json(core::JsonWriter& w, const RepoInspect& inspect) {
  w.begin_object();
  w.key("path");
  w.string(inspect.path);
  w.key("is_repo");
  w.boolean(inspect.is_repo);
  qm::core::json_field_opt_string(w, "remote_url", inspect.remote_url);
  qm::core::json_field_opt_string(w, "branch", inspect.branch);
  w.end_object();
}

void write_json(core::JsonWriter& w, const RemoteRepo& repo) {
  w.begin_object();
  w.key("name");
  w.string(repo.name);
  w.key("group");
  w.string(repo.group);
  w.key("full_name");
  w.string(repo.full_name);
  w.key("ssh_url");
  w.string(repo.ssh_url);
  w.key("https_url");
  w.string(repo.https_url);
  qm::core::json_field_opt_string(w, "default_branch", repo.default_branch);
  qm::core::json_field_opt_string(w, "description", repo.description);
  w.key("private");
  w.boolean(repo.is_private);
  w.key("fork");
  w.boolean(repo.fork);
  w.key("archived");
  w.boolean(repo.archived);
  qm::core::json_field_opt_string(w, "pushed_at", repo.pushed_at);
  w.key("exists");
  w.boolean(repo.exists);
  w.end_object();
}

}  // namespace qm::gitops

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// What the listing needs of the chosen key item, read under the vault mutex.
struct HostingKey {
  // None when the item names no provider or names one git_host_kind does not recognise;
  // repo_remote_list refuses both with the same message.
  std::optional<gitops::GitHost> host;
  std::optional<std::string> base_url;
  std::optional<SecretString> key;
  // The remote_url_key of each stored record that has a URL. They are gathered in the same vault
  // visit as the key, so marking the listed rows needs no second one.
  std::set<std::string, std::less<>> stored_keys;
};

core::DbResult<HostingKey> hosting_key_read(core::Vault& vault, std::string_view id) {
  QM_TRY_ASSIGN(const core::Item item, core::vault_get_item(vault, id));
  HostingKey out;
  if (const auto provider = core::body_trimmed_text(item.body, "provider"))
    out.host = gitops::git_host_kind(*provider);
  out.base_url = core::body_trimmed_text(item.body, "base_url");
  if (auto key = core::body_trimmed_text(item.body, "key")) {
    out.key.emplace(*key);
    // The optional's own plain text is overwritten after the SecretString has been built from it.
    std::fill(key->begin(), key->end(), '\0');
  }
  QM_TRY_ASSIGN(const std::vector<RepoRecord> records, repo_records_from_items(vault));
  for (const RepoRecord& r : records)
    if (!r.url.empty())
      out.stored_keys.insert(gitops::remote_url_key(r.url));
  return out;
}

}  // namespace

void write_json(core::JsonWriter& w, const ScannedRepo& repo) {
  w.begin_object();
  w.key("path");
  w.string(repo.path);
  qm::core::json_field_opt_string(w, "remote_url", repo.remote_url);
  qm::core::json_field_opt_string(w, "branch", repo.branch);
  w.key("name");
  w.string(repo.name);
  w.key("group");
  w.string(repo.group);
  qm::core::json_field_opt_string(w, "matched_id", repo.matched_id);
  qm::core::json_field_opt_string(w, "matched_name", repo.matched_name);
  w.key("linked");
  w.boolean(repo.linked);
  w.end_object();
}

// Takes over the fields of inspect and reads records without changing them. The name and group
// come from the remote address when it parses; otherwise the name is the folder's last part and
// the group is not set. Without a remote there is nothing to match on, so the row is returned
// early.
ScannedRepo scanned_repo_build(const fs::path& folder, gitops::RepoInspect inspect,
                               const std::vector<RepoRecord>& records) {
  ScannedRepo row;
  row.path = std::move(inspect.path);
  row.remote_url = std::move(inspect.remote_url);
  row.branch = std::move(inspect.branch);
  const auto location =
      row.remote_url ? gitops::remote_location_parse(*row.remote_url) : std::nullopt;
  if (location) {
    row.name = gitops::remote_repo_name(*location);
    row.group = gitops::remote_repo_owner(*location);
  } else {
    row.name = gitops::path_display(folder.filename());
  }
  if (!row.remote_url)
    return row;
  // The first record with the same remote wins, so when two records share an address the order of
  // the list decides. Records with a blank URL are passed over before the comparison.
  const auto match = std::find_if(records.begin(), records.end(), [&](const RepoRecord& r) {
    return !r.url.empty() && gitops::remote_url_same(r.url, *row.remote_url);
  });
  if (match == records.end())
    return row;
  row.matched_id = match->id;
  row.matched_name = match->name;
  // Compares the stored text exactly. A record stored at /home/u/a whose remote is also found in
  // /home/u/b gives that second row a matched_id, but linked stays false.
  row.linked = match->local_path && *match->local_path == row.path;
  return row;
}

Result<std::vector<ScannedRepo>, CmdError> repo_scan(RepoServices& repos, std::string root) {
  QM_TRY(repos.require_git());
  QM_TRY_ASSIGN(const fs::path folder, path_arg(repo_path_expand(repos.home(), root).native()));
  // Refused here so that a missing folder is reported as an error instead of looking like a scan
  // that found nothing.
  if (!repo_is_folder(folder))
    return CmdError{ErrorCode::kBadRequest, "目录不存在：" + gitops::path_display(folder)};
  QM_TRY_ASSIGN(const std::vector<RepoRecord> records, repos.registry_load());
  const std::vector<fs::path> found = gitops::repo_find_all(folder, kScanDepth);
  std::vector<ScannedRepo> rows;
  rows.reserve(found.size());
  // Results are taken in the order they finish, so the index, not the arrival order, ties each one
  // to its folder.
  fan_out(
      found.size(), kScanWorkers, TakeOrder::kAsFinished,
      [&](std::size_t index) { return gitops::repo_inspect_path(found[index]); },
      [&](std::size_t index, gitops::RepoInspect inspect) {
        rows.push_back(scanned_repo_build(found[index], std::move(inspect), records));
        return true;
      });
  // Puts the rows in path order, which makes the answer independent of which inspection finished
  // first.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ScannedRepo& a, const ScannedRepo& b) { return a.path < b.path; });
  return rows;
}

Result<gitops::RepoInspect, CmdError> repo_inspect(RepoServices& repos, std::string path) {
  QM_TRY(repos.require_git());
  QM_TRY_ASSIGN(const fs::path folder, path_arg(repo_path_expand(repos.home(), path).native()));
  return gitops::repo_inspect_path(folder);
}

// Checks the provider before the key, so an item lacking both reports the provider. The host and
// key are dereferenced below only because these two checks have passed.
Result<std::vector<gitops::RemoteRepo>, CmdError> repo_remote_list(RepoServices& repos,
                                                                   std::string credential_id) {
  QM_TRY_ASSIGN(HostingKey item, repos.state().with_vault([&](core::Vault& vault) {
    return hosting_key_read(vault, credential_id);
  }));
  if (!item.host)
    return CmdError{ErrorCode::kBadRequest, "请选择服务商为 GitHub、GitLab 或 Gitee 的 API Key"};
  if (!item.key)
    return CmdError{ErrorCode::kBadRequest, "这个 API Key 没有填写 Key"};
  const std::optional<std::string_view> base =
      item.base_url ? std::optional<std::string_view>(*item.base_url) : std::nullopt;
  auto listed = gitops::remote_repo_list(*item.host, base, *item.key, repos.hosting());
  // Drops the key as soon as the listing call has returned, ahead of both the error path and the
  // matching.
  item.key.reset();
  if (!listed.ok()) {
    std::string message = gitops::remote_list_error_text(listed.error());
    // A custom server address is added to the message, since a wrong address there is one cause
    // the user can correct.
    if (item.base_url)
      message += "（服务器地址 " + *item.base_url + "）";
    return CmdError{ErrorCode::kHosting, std::move(message)};
  }
  std::vector<gitops::RemoteRepo> rows = std::move(listed).value();
  // A record may hold either form of address, so a hit on the SSH or the HTTPS one is enough.
  for (gitops::RemoteRepo& row : rows)
    row.exists = item.stored_keys.contains(gitops::remote_url_key(row.ssh_url)) ||
                 item.stored_keys.contains(gitops::remote_url_key(row.https_url));
  return rows;
}

}  // namespace qm::app
