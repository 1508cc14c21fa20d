// ssh/test/key_source_backend.h — an agent backend over a plain source of keys, for the tests, the
// fuzzer and the benchmark that drive an agent session without the program around it. The
// program itself signs through its agent hub, which adds approvals, the key cache and the log.
#pragma once

#include <memory>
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

// The keys to offer, in order, and their private keys on demand; failures carry the text the
// agent answers with.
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

  // The offered keys with their names; an empty list when the source cannot be read.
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
