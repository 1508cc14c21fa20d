// ssh/src/peer/peer_text.cpp — the client chain and the names shown for it. On the Linux desktop
// the application a user launched is the child of a desktop-session process (the session's
// user manager, its shell or panel, a window manager, or sshd for remote sessions).
#include <algorithm>
#include <array>

#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/ssh/peer.h"

namespace qm::ssh {
namespace {

// Follows a client process up through its parents and turns the result into display text. The
// chain runs from the client outwards, so index 0 is the client itself. peer_app_index looks for
// the first desktop-session process and takes the entry just before it as the application; the
// entries nearer the client supply the command names. peer_client_name shows the application with
// one command, peer_description with all that remain after shells and similar wrappers are
// dropped.
constexpr std::array<std::string_view, 16> kWrappers = {
    "sh",   "zsh",  "env",   "cmd",    "bash",   "fish",    "dash",       "sudo",
    "tmux", "pwsh", "login", "screen", "mintty", "conhost", "powershell", "openconsole"};

// The array size must match the entries: a spare slot would hold an empty view and match a process
// with an empty name.
constexpr std::array<std::string_view, 15> kSessionAnchors = {
    "explorer",     "systemd",       "gnome-shell", "plasmashell",  "kwin_wayland",
    "kwin_x11",     "xfce4-session", "xfce4-panel", "mate-session", "cinnamon",
    "lxqt-session", "sway",          "i3",          "init",         "sshd"};

bool is_session_anchor(std::string_view name) {
  return std::any_of(kSessionAnchors.begin(), kSessionAnchors.end(),
                     [&](std::string_view a) { return ascii_iequals(a, name); });
}

}  // namespace

std::vector<PeerProcess> peer_chain(std::uint32_t pid, const ProcessLookup& lookup) {
  std::vector<PeerProcess> chain;
  // Stops before pid 1 and at parent 0. The repeat check and the length cap end the walk even if
  // the lookups lead in a circle.
  while (pid >= 2 && chain.size() < kMaxPeerChain && !peer_chain_has_pid(chain, pid)) {
    auto info = lookup(pid);
    // A failed lookup ends the walk but keeps the processes found so far.
    if (!info)
      break;
    chain.push_back(std::move(info->first));
    pid = info->second;
  }
  return chain;
}

std::optional<std::size_t> peer_app_index(const std::vector<PeerProcess>& chain) {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (is_session_anchor(chain[i].name)) {
      // With the anchor at index 1, the one process below it is the client itself, so no separate
      // application exists. At index 2 the application is entry 1.
      if (i >= 2)
        return i - 1;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> peer_app_name(const std::vector<PeerProcess>& chain) {
  const auto index = peer_app_index(chain);
  if (!index)
    return std::nullopt;
  const PeerProcess& app = chain[*index];
  if (app.path) {
    std::string_view rest = *app.path;
    // Goes through the path from the root, so the outermost bundle wins:
    // "/Applications/Foo.app/Contents/Bar.app/x" gives "Foo".
    while (true) {
      const auto slash = rest.find('/');
      const std::string_view part = rest.substr(0, slash);
      if (part.size() >= 4 && part.ends_with(".app")) {
        return std::string(part.substr(0, part.size() - 4));
      }
      if (slash == std::string_view::npos)
        break;
      rest.remove_prefix(slash + 1);
    }
  }
  return app.name;
}

std::vector<std::string> peer_command_names(const std::vector<PeerProcess>& chain) {
  const auto index = peer_app_index(chain);
  // An exclusive bound that leaves the application out. Without an application, up to four
  // processes nearest the client are considered.
  const std::size_t considered = index ? *index : std::min<std::size_t>(4, chain.size());
  std::vector<std::string> names;
  // Counts down so that the outermost command comes first. For ssh, git, bash, code, systemd the
  // application is code, bash is dropped, and the names are git, ssh.
  for (std::size_t i = considered; i-- > 0;) {
    if (peer_name_is_meaningful(chain[i].name))
      names.push_back(chain[i].name);
  }
  return names;
}

std::string peer_client_name(const std::vector<PeerProcess>& chain) {
  const auto app = peer_app_name(chain);
  const auto commands = peer_command_names(chain);
  // front() is the command closest to the application, so the chain above shows as "code · git",
  // while peer_description gives "code · git → ssh".
  if (app && !commands.empty())
    return *app + " · " + commands.front();
  if (app)
    return *app;
  if (!commands.empty())
    return commands.front();
  return "未知程序";
}

std::string peer_description(const std::vector<PeerProcess>& chain) {
  const auto app = peer_app_name(chain);
  std::string joined;
  for (const auto& c : peer_command_names(chain)) {
    if (!joined.empty())
      joined += " → ";
    joined += c;
  }
  if (app && !joined.empty())
    return *app + " · " + joined;
  if (app)
    return *app;
  if (!joined.empty())
    return joined;
  return "未知程序";
}

bool peer_chain_has_pid(const std::vector<PeerProcess>& chain, std::uint32_t pid) {
  return std::any_of(chain.begin(), chain.end(),
                     [&](const PeerProcess& p) { return p.pid == pid; });
}

bool peer_name_is_meaningful(std::string_view name) {
  // The name is lower-cased before the lookup, so entries in kWrappers must be lower case to
  // match.
  const std::string lower = to_lower_full(name);
  return std::find(kWrappers.begin(), kWrappers.end(), lower) == kWrappers.end();
}

}  // namespace qm::ssh
