// app/repos/host_key_prompt.h — the question a clone batch asks before it trusts an SSH
// server's unknown host key: the server's fingerprints in a native dialog, the keys appended to
// known_hosts on trust, and each answer kept for the rest of the batch.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "qm/app/repos/repo_services.h"
#include "qm/gitops/clone.h"
#include "qm/gitops/host_key.h"

namespace qm::app {

// The answers of one batch by host label. Its mutex is held for a whole question (scan, dialog,
// append), so workers meeting the same server wait and find the first one's answer.
struct HostDecisions {
  std::mutex mutex;
  std::map<std::string, bool, std::less<>> answers;
};

// The dialog's text for the scanned server.
std::string host_key_question(const gitops::HostKeyScan& scan);

class BatchHostKeyPrompt final : public gitops::HostKeyPrompt {
 public:
  BatchHostKeyPrompt(RepoServices& repos, HostDecisions& decisions)
      : repos_(repos), decisions_(decisions) {}

  // Trusted (the keys are in the user's known_hosts), refused, or the text of a failed scan
  // or append (not remembered, so the next repository asks again).
  std::variant<bool, std::string> ask(std::string_view url) override;

 private:
  RepoServices& repos_;
  HostDecisions& decisions_;
};

}  // namespace qm::app
