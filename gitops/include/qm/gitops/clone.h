// gitops/clone.h — cloning one repository into its target folder, with the host-key question
// when git stops at an unknown SSH host key.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "qm/gitops/repo_outcome.h"

namespace qm::gitops {

// Asks the user whether to trust the SSH server of a remote. The owner (the repository core)
// scans with host_key_scan, shows the fingerprints, appends to known_hosts on trust and
// remembers answers as it sees fit.
class HostKeyPrompt {
 public:
  virtual ~HostKeyPrompt() = default;
  // True after the user trusted the host (and its keys were recorded), false after a refusal,
  // or the error text of the scan or the append.
  virtual std::variant<bool, std::string> ask(std::string_view url) = 0;
};

// Clones `url` into the absolute folder `target`: failed for a relative target; linked when the
// target already holds a working copy of the same remote; skipped target_not_empty for any
// other non-empty target; otherwise "git clone -- url target" (3600 s). When the clone fails at
// an unknown host key, `auth.interactive` is true and a prompt is given, the prompt is asked and
// after a trust the clone runs once more.
RepoOutcome repo_clone(std::string_view url, const std::filesystem::path& target,
                       const GitAuth& auth, HostKeyPrompt* prompt);

}  // namespace qm::gitops
