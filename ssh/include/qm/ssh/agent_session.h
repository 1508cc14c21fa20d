// ssh/agent_session.h — one agent connection's session: the request context, the backend that
// decides the answers, and the handling of one framed message. The byte stream is cut into
// frames by the agent service's connections (src/agent/agent_frame.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/result.h"
#include "qm/ssh/peer.h"
#include "qm/ssh/public_key.h"
#include "qm/ssh/sign_error.h"

namespace qm::ssh {

// What every identities or sign request carries about its client and connection.
struct AgentRequestContext {
  std::vector<PeerProcess> chain;  // client first, then its parent, grandparent, ...
  std::optional<std::uint32_t> client_pid;
  std::optional<PublicKey> host_key;  // of the last verified session binding
  bool forwarded = false;
};

// One key the agent offers: the comment sent to the client and the public key.
struct AgentIdentity {
  std::string comment;
  PublicKey key;
};

// Decides the answers of an agent; the program supplies it, tests fake it. Called from the
// connection's own thread; calls may block (a confirmation, an unlock) and then hold up only
// their connection. Must be safe to call from several connections at once.
class AgentBackend {
 public:
  virtual ~AgentBackend() = default;
  // The keys to list, in the order to answer; an empty list is a valid answer.
  virtual std::vector<AgentIdentity> list_identities(const AgentRequestContext& ctx) = 0;
  // A signature of data by key, or the refusal (its text logged, answered with FAILURE).
  virtual Result<SshSignature, SignError> sign(const AgentRequestContext& ctx, const PublicKey& key,
                                               std::span<const std::uint8_t> data,
                                               std::uint32_t flags) = 0;
};

// The state of one connection. Owned by the connection's thread; not shared.
class AgentSession {
 public:
  // client_pid is none when the socket did not report it; lookup finds processes for the chain.
  AgentSession(std::shared_ptr<AgentBackend> backend, std::optional<std::uint32_t> client_pid,
               ProcessLookup lookup = process_info);

  // Handles one message (the bytes after the frame's length). Returns the reply as a complete
  // frame, or nullopt when the connection must be closed without an answer (a message that does
  // not decode, an unknown message number).
  std::optional<std::vector<std::uint8_t>> handle(std::span<const std::uint8_t> message);

  // The context of a request; computes the client chain on first use and keeps it.
  AgentRequestContext context();

 private:
  std::optional<std::vector<std::uint8_t>> identities(std::span<const std::uint8_t> body);
  std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> body);
  std::optional<std::vector<std::uint8_t>> extension(std::span<const std::uint8_t> body);

  std::shared_ptr<AgentBackend> backend_;
  std::optional<std::uint32_t> client_pid_;
  ProcessLookup lookup_;
  std::optional<std::vector<PeerProcess>> chain_;
  std::optional<PublicKey> host_key_;
  bool forwarded_ = false;
};

// The plain public key of a key blob, or of the key inside an OpenSSH certificate blob;
// nullopt when the blob does not decode.
std::optional<PublicKey> key_of_blob(std::span<const std::uint8_t> blob);

}  // namespace qm::ssh
