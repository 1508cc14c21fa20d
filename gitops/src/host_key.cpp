// gitops/host_key.cpp — the SSH target of an address, the scan with the OpenSSH programs and
// the host-key failure test.
#include "qm/gitops/host_key.h"

#include "qm/core/util/text.h"
#include "qm/core/util/utf8.h"
#include "qm/gitops/git_locator.h"
#include "qm/gitops/path_display.h"
#include "qm/gitops/process_run.h"
#include "text.h"

namespace qm::gitops {

namespace fs = std::filesystem;

namespace {

using std::chrono::seconds;

// ssh -G and ssh-keygen work locally; ssh-keyscan bounds its own network waits with -T 8, and
// this limit only guards against a program that hangs while the host-key question is open.
constexpr seconds kLocalToolTimeout{30};
// Longer than the local limit because the scan waits on the network.
constexpr seconds kKeyscanTimeout{60};
constexpr const char* kKeyscanWait = "8";

std::optional<std::uint16_t> parse_port(std::string_view s) {
  unsigned long long v = 0;
  if (!text::parse_unsigned(s, 65535, v))
    return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// Splits "host", "host:2222" or "[::1]:2222"; the last gives host "::1" and port 2222. A port that
// is present but invalid rejects the whole target instead of falling back to the default.
std::optional<SshTarget> parse_host_port(std::string_view part) {
  SshTarget t;
  if (part.starts_with("[")) {
    std::size_t close = part.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    t.host = std::string(part.substr(1, close - 1));
    std::string_view after = part.substr(close + 1);
    if (!after.empty()) {
      // After the bracket only a port may follow, so "[::1]x" is refused.
      if (after.front() != ':')
        return std::nullopt;
      t.port = parse_port(after.substr(1));
      if (!t.port)
        return std::nullopt;
    }
    return t;
  }
  // Without brackets the last colon starts the port, so an IPv6 address has to be written in
  // brackets.
  std::size_t colon = part.rfind(':');
  if (colon == std::string_view::npos) {
    t.host = std::string(part);
    return t;
  }
  t.host = std::string(part.substr(0, colon));
  t.port = parse_port(part.substr(colon + 1));
  if (!t.port)
    return std::nullopt;
  return t;
}

std::string start_failure(const fs::path& program, const std::error_code& e) {
  return "无法运行 " + path_display(program) + "：" + e.message() + "。请确认已安装 OpenSSH 客户端";
}

// Runs one OpenSSH program with the inherited environment; a start failure or time-out becomes
// the error text for the user.
Result<RunOutput, HostKeyError> run_tool(const fs::path& program, std::vector<std::string> args,
                                         std::optional<std::string_view> input, seconds limit,
                                         std::string_view context) {
  SpawnRequest request;
  request.program = program;
  request.args = std::move(args);
  request.env = Environment::inherited();
  // The pipe is opened only when there is input to send. The input is a view, so the caller's text
  // must live until this function returns.
  request.stdin_pipe = input.has_value();
  RunLimits limits;
  limits.timeout = limit;
  limits.input = input;
  auto child = Child::spawn(std::move(request));
  if (!child)
    return HostKeyError{start_failure(program, child.error())};
  auto ran = run_to_end(*child, limits);
  // A non-zero exit still counts as a result here; callers look at the status or the output
  // themselves.
  if (ran)
    return std::move(ran).value();
  if (ran.error().kind == RunFailure::Kind::kTimedOut) {
    return HostKeyError{ssh_tool_error(
        program, "超过 " + std::to_string(limit.count()) + " 秒没有完成，已终止", context)};
  }
  return HostKeyError{std::string(context) + "：" + ran.error().error.message()};
}

// What ssh would really connect to once the user's configuration is applied. The alias, if set, is
// the name under which ssh looks up the host key.
struct ResolvedTarget {
  std::string hostname;
  std::uint16_t port;
  std::optional<std::string> alias;
};

// Asks "ssh -G" for the effective settings without connecting, so a Host entry in the user's
// configuration leads to its real host name and port.
Result<ResolvedTarget, HostKeyError> resolve_target(const SshTools& tools, const SshTarget& t) {
  std::vector<std::string> args{"-G"};
  // A port from the address goes on the command line, where it takes precedence over one in the
  // configuration.
  if (t.port)
    args.insert(args.end(), {"-p", std::to_string(*t.port)});
  // ssh_target_parse has already refused hosts starting with "-", which ssh would read as an
  // option.
  args.push_back(t.host);
  const char* context = "无法读取 SSH 主机配置";
  QM_TRY_ASSIGN(RunOutput out, run_tool(tools.ssh, args, std::nullopt, kLocalToolTimeout, context));
  if (!out.status.success())
    return HostKeyError{ssh_tool_error(tools.ssh, out.err, context)};
  const std::string config = lossy_utf8(out.out);
  ResolvedTarget r;
  auto hostname = ssh_config_value(config, "hostname");
  // The configured name is checked again because it becomes an argument of ssh-keyscan and part of
  // a known-hosts line.
  if (!hostname || !ssh_host_safe(*hostname))
    return HostKeyError{"SSH 配置里没有有效的主机名"};
  r.hostname = *hostname;
  auto port_text = ssh_config_value(config, "port");
  auto port = port_text ? parse_port(*port_text) : std::nullopt;
  if (!port)
    return HostKeyError{"SSH 配置里没有有效的端口"};
  r.port = *port;
  auto alias = ssh_config_value(config, "hostkeyalias");
  // An unusable alias is dropped, and the host name then serves as the key's name.
  if (alias && ssh_host_safe(*alias))
    r.alias = *alias;
  return r;
}

// Returns the fields of each key line: host, key type, key. Blank lines, "#" remarks and lines
// with fewer than three fields are skipped. The fields are views into the output, which must
// outlive them.
std::vector<std::vector<std::string_view>> key_lines(std::string_view output) {
  std::vector<std::vector<std::string_view>> out;
  for (std::string_view line : text::lines(output)) {
    std::string_view t = trim_white_space(line);
    if (t.empty() || t.front() == '#')
      continue;
    auto f = text::fields(t);
    if (f.size() >= 3)
      out.push_back(std::move(f));
  }
  return out;
}

// Turns "256 SHA256:abc user@pc (ED25519)" into "ED25519  SHA256:abc".
std::vector<std::string> fingerprint_entries(std::string_view output) {
  std::vector<std::string> out;
  for (std::string_view line : text::lines(output)) {
    auto f = text::fields(line);
    if (f.size() < 2)
      continue;
    // The type is taken from the end because the comment before it may contain spaces and shift
    // the fields.
    std::string_view type = f.back();
    while (!type.empty() && (type.front() == '(' || type.front() == ')'))
      type.remove_prefix(1);
    while (!type.empty() && (type.back() == '(' || type.back() == ')'))
      type.remove_suffix(1);
    out.push_back(std::string(type) + "  " + std::string(f[1]));
  }
  return out;
}

std::string host_label_for(const std::string& name, std::uint16_t port) {
  // An IPv6 name gets brackets so its colons cannot be confused with the port: "::1" and 22 give
  // "[::1]:22".
  const bool bracket = name.find(':') != std::string::npos && !name.starts_with("[");
  return (bracket ? "[" + name + "]" : name) + ":" + std::to_string(port);
}

}  // namespace

std::optional<GitHost> git_host_kind(std::string_view name) {
  if (ascii_iequals(name, "github"))
    return GitHost::kGitHub;
  if (ascii_iequals(name, "gitlab"))
    return GitHost::kGitLab;
  if (ascii_iequals(name, "gitee"))
    return GitHost::kGitee;
  return std::nullopt;
}

std::string_view git_host_label(GitHost host) {
  switch (host) {
    case GitHost::kGitHub:
      return "GitHub";
    case GitHost::kGitLab:
      return "GitLab";
    case GitHost::kGitee:
      return "Gitee";
  }
  return {};
}

std::optional<std::string_view> ssh_host_safe(std::string_view host) {
  // A leading "-" would be read as an option by the SSH programs, and white space or control
  // characters would break the fields of a known-hosts line.
  if (host.empty() || host.front() == '-' || text::contains_white_space(host) ||
      text::contains_control(host)) {
    return std::nullopt;
  }
  return host;
}

std::optional<SshTarget> ssh_target_parse(std::string_view url) {
  std::string_view s = trim_white_space(url);
  std::optional<SshTarget> target;
  std::size_t sep = s.find("://");
  if (sep != std::string_view::npos) {
    if (sep != 3 || !ascii_iequals(s.substr(0, 3), "ssh"))
      return std::nullopt;
    std::string_view rest = s.substr(sep + 3);
    // The path is cut off before the user part is removed, so an "@" in the path cannot be taken
    // for the end of the user name.
    target = parse_host_port(text::after_last_at(rest.substr(0, rest.find('/'))));
  } else {
    std::size_t colon = s.find(':');
    // The minimum of two characters keeps a drive path such as "C:/repo" from being read as host
    // "C".
    if (colon == std::string_view::npos || colon < 2)
      return std::nullopt;
    std::string_view before = s.substr(0, colon);
    // A slash before the first colon means a local path such as "./a:b", which is how git tells
    // the two apart as well.
    if (before.find_first_of("/\\") != std::string_view::npos)
      return std::nullopt;
    // The short form has no place for a port; what follows the colon is the path. The port then
    // comes from the SSH configuration.
    target = SshTarget{std::string(text::after_last_at(before)), std::nullopt};
  }
  if (!target || !ssh_host_safe(target->host))
    return std::nullopt;
  return target;
}

// Returns the first line whose key matches exactly. Keys must be given in lower case, as "ssh -G"
// prints them; the value may itself contain spaces.
std::optional<std::string> ssh_config_value(std::string_view output, std::string_view key) {
  for (std::string_view line : text::lines(output)) {
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
      continue;
    if (line.substr(0, space) == key)
      return std::string(trim_white_space(line.substr(space + 1)));
  }
  return std::nullopt;
}

// Adds only the first non-blank line of the error output to the context, or nothing if there is
// none. run_tool also passes its own time-out text through here.
std::string ssh_tool_error(const fs::path& program, std::string_view stderr_bytes,
                           std::string_view context) {
  const std::string err = lossy_utf8(stderr_bytes);
  std::string detail(context);
  for (std::string_view line : text::lines(err)) {
    std::string_view t = trim_white_space(line);
    if (t.empty())
      continue;
    detail += "：" + std::string(t);
    break;
  }
  return path_display(program) + "：" + detail;
}

// Takes the SSH programs from git's surroundings so that the scan tends to use the same ones as
// git itself.
Result<SshTools, HostKeyError> ssh_tools_from_git() {
  auto git = git_find();
  if (!git)
    return HostKeyError{git_error_display(git.error())};
  return SshTools{git_tool_path(*git, "ssh"), git_tool_path(*git, "ssh-keyscan"),
                  git_tool_path(*git, "ssh-keygen")};
}

Result<HostKeyScan, HostKeyError> host_key_scan(std::string_view url) {
  QM_TRY_ASSIGN(SshTools tools, ssh_tools_from_git());
  return host_key_scan(url, tools);
}

// Runs three steps: ssh resolves the address, ssh-keyscan fetches the keys, and ssh-keygen
// computes their fingerprints. It only returns the lines and fingerprints for the user to judge;
// nothing is written to a known-hosts file here.
Result<HostKeyScan, HostKeyError> host_key_scan(std::string_view url, const SshTools& tools) {
  auto target = ssh_target_parse(url);
  if (!target)
    return HostKeyError{"只有 SSH 地址需要确认主机密钥"};
  QM_TRY_ASSIGN(ResolvedTarget resolved, resolve_target(tools, *target));

  const std::string keyscan_context = "无法获取 " + resolved.hostname + " 的 SSH 主机密钥";
  // The scan connects to the real host name; the alias is only a lookup name and may not resolve.
  QM_TRY_ASSIGN(RunOutput scanned, run_tool(tools.ssh_keyscan,
                                            {"-T", kKeyscanWait, "-p",
                                             std::to_string(resolved.port), resolved.hostname},
                                            std::nullopt, kKeyscanTimeout, keyscan_context));
  // keys holds views into this string, so it must stay alive until the lines are built.
  const std::string scan_text = lossy_utf8(scanned.out);
  const auto keys = key_lines(scan_text);
  // The exit status is not consulted: any usable key lines are enough, and without them the error
  // output explains why.
  if (keys.empty()) {
    return HostKeyError{ssh_tool_error(tools.ssh_keyscan, scanned.err, keyscan_context)};
  }

  const std::string name = resolved.alias.value_or(resolved.hostname);
  // Known-hosts entries use the bare name for port 22 and brackets otherwise: alias "work" on port
  // 2222 gives "[work]:2222".
  const std::string pattern =
      resolved.port == 22 ? name : "[" + name + "]:" + std::to_string(resolved.port);
  HostKeyScan scan;
  scan.host_label = host_label_for(name, resolved.port);
  for (const auto& f : keys) {
    // The host field printed by ssh-keyscan is replaced by the pattern, because ssh looks for the
    // key under the alias when one is set.
    scan.lines.push_back(pattern + " " + std::string(f[1]) + " " + std::string(f[2]));
  }

  std::string joined;
  for (const std::string& line : scan.lines) {
    if (!joined.empty())
      joined.push_back('\n');
    joined += line;
  }
  const char* keygen_context = "无法计算主机密钥指纹";
  // The "-" makes ssh-keygen read standard input, so the fingerprints are computed from exactly
  // the lines that are returned.
  QM_TRY_ASSIGN(RunOutput printed, run_tool(tools.ssh_keygen, {"-lf", "-"}, joined,
                                            kLocalToolTimeout, keygen_context));
  if (!printed.status.success()) {
    return HostKeyError{ssh_tool_error(tools.ssh_keygen, printed.err, keygen_context)};
  }
  scan.fingerprints = fingerprint_entries(lossy_utf8(printed.out));
  // The user trusts what the fingerprints show; a key without one must not be written.
  if (scan.fingerprints.empty() || scan.fingerprints.size() != scan.lines.size()) {
    return HostKeyError{keygen_context};
  }
  return scan;
}

// True only when the host is not yet known, which the user can settle by confirming a scanned key.
bool host_key_unverified(const GitError& error) {
  if (error.kind() != GitError::Kind::kFailed)
    return false;
  const std::string lower = ascii_lower(error.stderr_text());
  // ssh also prints "Host key verification failed" when a known key has changed. Both change tests
  // must therefore come first, or a replaced key would look like a new host.
  if (lower.find("remote host identification has changed") != std::string::npos)
    return false;
  if (lower.find("host key for") != std::string::npos &&
      lower.find("has changed") != std::string::npos) {
    return false;
  }
  return lower.find("host key verification failed") != std::string::npos;
}

}  // namespace qm::gitops
