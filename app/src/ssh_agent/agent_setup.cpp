/*
 * Finds out whether ssh would use the agent's socket, and writes the config block that makes it do
 * so. The check asks the programs themselves: ssh prints its resolved settings, whose agent line
 * is compared with the socket, and git tells of a global ssh command. The snippet shown by the
 * check and the block stored by the write come from the same function, so both carry the same
 * text.
 */
#include "qm/app/ssh_agent/agent_setup.h"

#include <sstream>

#include "qm/app/ssh_files/ssh_config_file.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/util/text.h"
#include "qm/core/util/utf8.h"
#include "qm/gitops/process_run.h"
#include "qm/ssh/config_blocks.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> run_output(const std::string& program, std::vector<std::string> args) {
  gitops::SpawnRequest request;
  request.program = program;
  request.args = std::move(args);
  request.env = gitops::Environment::inherited();
  gitops::RunLimits limits;
  limits.timeout = kSetupRunLimit;
  auto run = gitops::run_program(std::move(request), limits);
  if (!run.ok())
    return std::nullopt;
  // A failing exit code gives empty text, unlike the nullopt of a failed run. `git config --get`
  // exits with 1 for an unset key, which thus reads as no value.
  if (run->status.code != 0)
    return std::string();
  return lossy_utf8(run->out);
}

std::string trimmed(std::string_view s) {
  return std::string(trim_of(s, " \t\r\n"));
}

// The value of the "identityagent" line of `ssh -G`.
std::optional<std::string> identity_agent(const std::string& printed) {
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    // The trailing space belongs to the key: "identityagent /tmp/a.sock" yields "/tmp/a.sock", and
    // a longer option name does not match.
    constexpr std::string_view kKey = "identityagent ";
    if (line.starts_with(kKey))
      return trimmed(std::string_view(line).substr(kKey.size()));
  }
  return std::nullopt;
}

}  // namespace

void write_json(core::JsonWriter& w, const Setup& r) {
  w.begin_object();
  core::json_field_bool(w, "configured", r.configured);
  core::json_field_opt_string(w, "config_path", r.config_path);
  core::json_field_opt_string(w, "snippet", r.snippet);
  core::json_field_opt_string(w, "git_ssh_command", r.git_ssh_command);
  w.end_object();
}

Setup agent_setup_check(const std::optional<fs::path>& ssh_dir, const fs::path& socket) {
  Setup setup;
  setup.snippet = ssh::agent_config_block(socket);
  if (ssh_dir) {
    const fs::path config = *ssh_dir / "config";
    setup.config_path = config.string();
    std::error_code ec;
    if (fs::exists(config, ec)) {
      // With -F ssh leaves the system-wide config out, and -G prints the settings without
      // connecting.
      const auto printed = run_output("ssh", {"-F", config.string(), "-G", "localhost"});
      const auto agent = printed ? identity_agent(*printed) : std::nullopt;
      // Paths are compared as text, so the same socket reached through a symlink counts as not
      // configured.
      setup.configured = agent && fs::path(*agent) == socket;
    }
  }
  if (auto value = run_output("git", {"config", "--global", "--get", "core.sshCommand"})) {
    std::string text = trimmed(*value);
    if (!text.empty())
      setup.git_ssh_command = std::move(text);
  }
  return setup;
}

Result<void, CmdError> agent_setup_write(const fs::path& ssh_dir, const fs::path& socket) {
  const auto block = ssh::agent_config_block(socket);
  // Refused before anything on disk changes. An empty block passed on would ask for the block's
  // removal.
  if (!block)
    return CmdError{ErrorCode::kIo, "Agent 路径含有引号或换行，无法写进 ssh 配置"};
  const fs::path config = ssh_dir / "config";
  if (auto created = ssh_dir_create(ssh_dir); !created.ok())
    return CmdError{ErrorCode::kIo, "创建 " + ssh_dir.string() + " 失败：" + created.error()};
  if (auto written = ssh_config_block_write(ssh_dir, ssh::ConfigBlock::kAgent, block);
      !written.ok())
    return CmdError{ErrorCode::kIo, "修改 " + config.string() + " 失败：" + written.error()};
  return {};
}

}  // namespace qm::app
