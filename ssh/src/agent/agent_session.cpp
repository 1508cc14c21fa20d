// ssh/src/agent/agent_session.cpp — handling of one agent message: decode it whole, then act.
// Unknown message numbers close the connection; key management requests answer FAILURE and
// change nothing, since this agent's keys come from the vault only.
#include "qm/ssh/agent_session.h"

#include "../key/key_types.h"
#include "agent_log.h"
#include "qm/ssh/agent_messages.h"
#include "qm/ssh/wire.h"

namespace qm::ssh {
namespace {

using Reply = std::optional<std::vector<std::uint8_t>>;

// Puts the 32-bit length in front, counting the message but not itself: a one-byte status becomes
// five bytes, the length 1 and then the message number.
std::vector<std::uint8_t> frame(const WireWriter& message) {
  WireWriter out;
  out.u32(static_cast<std::uint32_t>(message.size()));
  out.raw(message.view());
  return out.copy();
}

std::vector<std::uint8_t> status(AgentMsg m) {
  WireWriter w;
  w.u8(static_cast<std::uint8_t>(m));
  return frame(w);
}

}  // namespace

// Gives the plain public key a blob stands for. A certificate is reduced to the key inside it, so
// the backend is asked about that key in both cases. An unreadable name, an unknown certificate
// type or a broken field gives nullopt.
std::optional<PublicKey> key_of_blob(std::span<const std::uint8_t> blob) {
  WireReader in(blob);
  auto name = in.read_text(256);
  if (!name)
    return std::nullopt;
  if (!name->ends_with(detail::kCertSuffix)) {
    // Parses the whole blob again from its start, as `in` has already moved past the type name.
    auto key = PublicKey::from_blob(blob);
    if (!key)
      return std::nullopt;
    return std::move(key).value();
  }
  // A certificate: string type, string nonce, then the plain key's public fields.
  const std::string plain(name->substr(0, name->size() - detail::kCertSuffix.size()));
  const KeyType type = detail::key_type_for(plain);
  // The nonce is read only to move `in` on to the public fields; its value is not used.
  if (type == KeyType::kOther || !in.read_string(detail::kMaxKeyField))
    return std::nullopt;
  WireWriter out;
  // Rebuilds a plain key blob: the type name without the certificate suffix, then the public
  // fields copied from the certificate. Whatever follows those fields is left unread.
  out.string(plain);
  if (!detail::copy_public_fields(type, in, out))
    return std::nullopt;
  auto key = PublicKey::from_blob(out.view());
  if (!key)
    return std::nullopt;
  return std::move(key).value();
}

AgentSession::AgentSession(std::shared_ptr<AgentBackend> backend,
                           std::optional<std::uint32_t> client_pid, ProcessLookup lookup)
    : backend_(std::move(backend)), client_pid_(client_pid), lookup_(std::move(lookup)) {}

// The process chain is looked up at the first request that needs it and kept for the session, so
// later requests see the same chain even if a parent process has exited since. Without a client
// pid it is empty. The host key and forwarded flag are those of the last accepted binding.
AgentRequestContext AgentSession::context() {
  if (!chain_)
    chain_ = client_pid_ ? peer_chain(*client_pid_, lookup_) : std::vector<PeerProcess>{};
  return {*chain_, client_pid_, host_key_, forwarded_};
}

// Takes a message without its length prefix; the first byte is the number, the rest the body. A
// returned vector is a framed reply. nullopt means there is no reply and the connection ends,
// which is also the answer to an empty message and to a malformed list or sign request.
std::optional<std::vector<std::uint8_t>> AgentSession::handle(
    std::span<const std::uint8_t> message) {
  if (message.empty())
    return std::nullopt;
  const auto body = message.subspan(1);
  switch (static_cast<AgentMsg>(message[0])) {
    case AgentMsg::SSH_AGENTC_REQUEST_IDENTITIES:
      return identities(body);
    case AgentMsg::SSH_AGENTC_SIGN_REQUEST:
      return sign(body);
    case AgentMsg::SSH_AGENTC_EXTENSION:
      return extension(body);
    case AgentMsg::SSH_AGENTC_ADD_IDENTITY:
    case AgentMsg::SSH_AGENTC_REMOVE_IDENTITY:
    case AgentMsg::SSH_AGENTC_REMOVE_ALL_IDENTITIES:
    case AgentMsg::SSH_AGENTC_ADD_SMARTCARD_KEY:
    case AgentMsg::SSH_AGENTC_REMOVE_SMARTCARD_KEY:
    case AgentMsg::SSH_AGENTC_LOCK:
    case AgentMsg::SSH_AGENTC_UNLOCK:
    case AgentMsg::SSH_AGENTC_ADD_ID_CONSTRAINED:
    case AgentMsg::SSH_AGENTC_ADD_SMARTCARD_KEY_CONSTRAINED:
      return status(AgentMsg::SSH_AGENT_FAILURE);
    default:
      return std::nullopt;
  }
}

// The request has no fields, so any byte after the number makes it malformed. The reply holds the
// key count, then a blob and a comment for each key.
Reply AgentSession::identities(std::span<const std::uint8_t> body) {
  if (!body.empty())
    return std::nullopt;
  const auto keys = backend_->list_identities(context());
  WireWriter w;
  w.u8(static_cast<std::uint8_t>(AgentMsg::SSH_AGENT_IDENTITIES_ANSWER));
  w.u32(static_cast<std::uint32_t>(keys.size()));
  for (const auto& k : keys) {
    w.string(k.key.blob());
    w.string(k.comment);
  }
  return frame(w);
}

Reply AgentSession::sign(std::span<const std::uint8_t> body) {
  WireReader in(body);
  auto blob = in.read_string(kMaxAgentString);
  if (!blob)
    return std::nullopt;
  auto data = in.read_string(kMaxAgentString);
  if (!data)
    return std::nullopt;
  auto flags = in.read_u32();
  // Bytes left over after the flags make the request malformed too. All fields are decoded before
  // the backend is asked, so the user is not troubled with a request that cannot be answered.
  if (!flags || !in.empty())
    return std::nullopt;
  auto key = key_of_blob(*blob);
  if (!key)
    return std::nullopt;

  auto sig = backend_->sign(context(), *key, *data, *flags);
  if (!sig) {
    // The reason goes to the log only; the client gets a bare FAILURE and the connection stays
    // usable.
    detail::agent_log()->info("SSH Agent 拒绝签名：{}", sig.error().message());
    return status(AgentMsg::SSH_AGENT_FAILURE);
  }
  WireWriter w;
  w.u8(static_cast<std::uint8_t>(AgentMsg::SSH_AGENT_SIGN_RESPONSE));
  w.string(sig->blob());
  return frame(w);
}

// Handles the session binding, which ties this connection to a host key. Other extension names,
// and a binding that cannot be decoded, get EXTENSION_FAILURE and keep the connection; only an
// unreadable name ends it.
Reply AgentSession::extension(std::span<const std::uint8_t> body) {
  WireReader in(body);
  auto name = in.read_string(kMaxAgentString);
  if (!name)
    return std::nullopt;
  if (as_text(*name) != kSessionBindExtension)
    return status(AgentMsg::SSH_AGENT_EXTENSION_FAILURE);

  auto host_blob = in.read_string(kMaxAgentString);
  // Each read happens only if the one before it succeeded, and a failure is passed down the chain.
  // One test of `forwarding` therefore covers all four fields, and past it the three strings can
  // be dereferenced.
  auto session_id = host_blob ? in.read_string(kMaxAgentString) : host_blob;
  auto signature = session_id ? in.read_string(kMaxAgentString) : session_id;
  auto forwarding = signature ? in.read_u8() : WireResult<std::uint8_t>(WireError::kIncomplete);
  if (!forwarding || !in.empty())
    return status(AgentMsg::SSH_AGENT_EXTENSION_FAILURE);
  auto host_key = PublicKey::from_blob(*host_blob);
  if (!host_key)
    return status(AgentMsg::SSH_AGENT_EXTENSION_FAILURE);

  // A binding whose signature does not verify is refused and leaves the earlier one in force.
  if (!verify_signature(*host_key, *session_id, *signature)) {
    return status(AgentMsg::SSH_AGENT_FAILURE);
  }
  // Set together and only after the signature has verified, so context() never pairs a new host
  // key with an old flag. Any nonzero byte counts as forwarded.
  host_key_ = std::move(host_key).value();
  forwarded_ = *forwarding != 0;
  return status(AgentMsg::SSH_AGENT_SUCCESS);
}

}  // namespace qm::ssh
