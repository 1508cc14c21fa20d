// ssh/tests/support/src/key_source_backend.cpp — listing and signing from a key source.
#include "qm/ssh/test/key_source_backend.h"

#include "qm/ssh/private_key.h"

namespace qm::ssh {

std::vector<AgentIdentity> KeySourceBackend::list_identities(const AgentRequestContext&) {
  auto offered = source_->offered();
  if (!offered)
    return {};
  std::vector<AgentIdentity> out;
  out.reserve(offered->size());
  // The keys are moved out because this result is local and dropped on return; the id is left
  // behind, so sign has to find the key again by its public part.
  for (auto& k : *offered)
    out.push_back({k.name, std::move(k.key)});
  return out;
}

Result<SshSignature, SignError> KeySourceBackend::sign(const AgentRequestContext&,
                                                       const PublicKey& key,
                                                       std::span<const std::uint8_t> data,
                                                       std::uint32_t flags) {
  // The source is asked again rather than trusting an earlier listing, so a key it has stopped
  // offering is refused.
  auto offered = source_->offered();
  if (!offered)
    return SignError::unavailable(std::move(offered).error());
  // Points into the list held by `offered`, which must stay alive and unchanged until the id has
  // been used.
  const OfferedIdentity* match = nullptr;
  for (const auto& k : *offered) {
    if (k.key.same_key(key)) {
      match = &k;
      break;
    }
  }
  if (!match)
    return SignError::not_offered();
  // Reached only after a match, so a request for a key that is not offered never asks for private
  // text.
  auto text = source_->private_key(match->id);
  if (!text)
    return SignError::unavailable(std::move(text).error());
  auto parsed = parse_stored_key(text->view());
  if (!parsed)
    return SignError::key(parsed.error());
  auto sig = key_sign(*parsed, data, flags);
  if (!sig)
    return SignError::key(sig.error());
  return std::move(sig).value();
}

}  // namespace qm::ssh
