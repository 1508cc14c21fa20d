// ssh/key_source_backend.h — where the agent's keys come from, and the agent backend that lists
// and signs with them.
#pragma once

#include <string>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/ssh/agent_session.h"

namespace qm::ssh {

// One key the agent offers.
struct OfferedIdentity {
  std::string id;    // the key's id in its source (the vault item id)
  std::string name;  // sent to clients as the key's comment
  PublicKey key;
};

// The keys to offer, in order, and their private keys on demand. The program fills it from the
// vault; failures carry the text the agent logs and answers with.
class AgentKeySource {
 public:
  virtual ~AgentKeySource() = default;
  virtual Result<std::vector<OfferedIdentity>, std::string> offered() = 0;
  // The unencrypted OpenSSH text of the key with that id.
  virtual Result<SecretString, std::string> private_key(const std::string& id) = 0;
};

// Lists the source's keys and signs with the one a client names: the key must be offered, its
// stored text is read anew for every request and wiped afterwards.
class KeySourceBackend : public AgentBackend {
 public:
  explicit KeySourceBackend(std::shared_ptr<AgentKeySource> source) : source_(std::move(source)) {}

  // The offered keys with their names; an empty list (and a warning in the log) when the source
  // cannot be read.
  std::vector<AgentIdentity> list_identities(const AgentRequestContext& ctx) override;
  // Refuses a key that is not offered (not_offered), a source that cannot be read (unavailable
  // with its text) and a key the library refuses (key).
  Result<SshSignature, SignError> sign(const AgentRequestContext& ctx, const PublicKey& key,
                                       std::span<const std::uint8_t> data,
                                       std::uint32_t flags) override;

 private:
  std::shared_ptr<AgentKeySource> source_;
};

}  // namespace qm::ssh
