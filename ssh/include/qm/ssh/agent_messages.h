// ssh/agent_messages.h — message numbers and limits of the SSH agent protocol, spelled as the
// protocol document spells them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm::ssh {

enum class AgentMsg : std::uint8_t {
  SSH_AGENT_FAILURE = 5,
  SSH_AGENT_SUCCESS = 6,
  SSH_AGENTC_REQUEST_IDENTITIES = 11,
  SSH_AGENT_IDENTITIES_ANSWER = 12,
  SSH_AGENTC_SIGN_REQUEST = 13,
  SSH_AGENT_SIGN_RESPONSE = 14,
  SSH_AGENTC_ADD_IDENTITY = 17,
  SSH_AGENTC_REMOVE_IDENTITY = 18,
  SSH_AGENTC_REMOVE_ALL_IDENTITIES = 19,
  SSH_AGENTC_ADD_SMARTCARD_KEY = 20,
  SSH_AGENTC_REMOVE_SMARTCARD_KEY = 21,
  SSH_AGENTC_LOCK = 22,
  SSH_AGENTC_UNLOCK = 23,
  SSH_AGENTC_ADD_ID_CONSTRAINED = 25,
  SSH_AGENTC_ADD_SMARTCARD_KEY_CONSTRAINED = 26,
  SSH_AGENTC_EXTENSION = 27,
  SSH_AGENT_EXTENSION_FAILURE = 28,
};

// Longest message of one frame. A sign request holds three strings under 1 MiB each, so 4 MiB
// is ample; a longer announced length closes the connection before anything is allocated.
inline constexpr std::size_t kMaxAgentMessage = 4 * 1024 * 1024;
// Every string inside a message must be shorter than 1 MiB.
inline constexpr std::size_t kMaxAgentString = 0x100000 - 1;

// The OpenSSH extension that binds a connection to the host key of an SSH session.
inline constexpr std::string_view kSessionBindExtension = "session-bind@openssh.com";

}  // namespace qm::ssh
