#include "qm/quota/program_finder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "qm/core/json/json_fields.h"
#include "qm/core/util/utf8.h"
#include "qm/quota/redact.h"

namespace qm::quota {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHomeFolders[] = {".local/bin", ".npm-global/bin", ".bun/bin",
                                             ".volta/bin", ".claude/local",   ".kimi-code/bin"};

void add_path_entries(const Environment& env, std::vector<fs::path>& out) {
  const auto path = env.get("PATH");
  if (!path)
    return;
  std::string_view rest = *path;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // An empty entry would mean the current directory; that is never searched.
    if (!entry.empty())
      out.emplace_back(entry);
    if (colon == std::string_view::npos)
      break;
    rest.remove_prefix(colon + 1);
  }
}

void add_nvm_versions(const fs::path& home, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(home / ".nvm/versions/node", ec);
  if (ec)
    return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec)
      return;
    out.push_back(it->path() / "bin");
  }
}

bool is_executable_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return false;
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

}  // namespace

std::vector<fs::path> tool_candidate_folders(LocalSource source, const Environment& env) {
  std::vector<fs::path> folders;
  add_path_entries(env, folders);
  const auto home = home_folder(env);
  if (home) {
    for (const std::string_view folder : kHomeFolders)
      folders.push_back(*home / folder);
  }
  if (source == LocalSource::kKimiCode) {
    if (const auto kimi_home = tool_config_dir(source, env))
      folders.push_back(*kimi_home / "bin");
  }
  if (const auto appdata = env.get("APPDATA"); appdata && !appdata->empty()) {
    folders.push_back(fs::path(*appdata) / "npm");
  }
  if (home)
    add_nvm_versions(*home, folders);
  return folders;
}

QuotaSourceState find_tool_cli(LocalSource source, const Environment& env, const Clock& clock) {
  QuotaSourceState result;
  result.source = source;
  const std::string command(local_tool_command(source));
  for (const auto& folder : tool_candidate_folders(source, env)) {
    const fs::path candidate = folder / command;
    if (is_executable_file(candidate)) {
      result.binary = lossy_utf8(candidate.string());
      break;
    }
  }
  if (const auto probe = local_login_probe(source, env, clock)) {
    result.state = probe->state;
    result.expires_at = probe->expires_at;
    return result;
  }
  const auto folder = tool_config_dir(source, env);
  const bool present = result.binary || (folder && is_folder(*folder));
  result.state = present ? LocalLoginState::kNotLoggedIn : LocalLoginState::kNotFound;
  return result;
}

void write_json(core::JsonWriter& w, const QuotaSourceState& state) {
  w.begin_object();
  core::json_field_string(w, "source", local_source_id(state.source));
  core::json_field_string(w, "state", local_login_state_name(state.state));
  core::json_field_opt_string(w, "binary", state.binary);
  core::json_field_opt_i64(w, "expires_at", state.expires_at);
  w.end_object();
}

std::string quota_sources_json(const std::vector<QuotaSourceState>& states) {
  core::JsonWriter w;
  core::json_write_list(w, std::span<const QuotaSourceState>(states));
  return w.take();
}

bool tool_has_login(LocalSource source, const Environment& env, const Clock& clock) {
  const auto state = find_tool_cli(source, env, clock).state;
  return state >= LocalLoginState::kExpired;
}

}  // namespace qm::quota
