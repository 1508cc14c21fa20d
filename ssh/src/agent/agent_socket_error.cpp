/*
 * Builds the text that AgentService logs and shows in its status when the socket cannot be set up:
 * reason_of() picks the wording by kind, and text() puts the common prefix before it.
 */
#include "qm/ssh/agent_socket_error.h"

#include <cstring>

namespace qm::ssh {
namespace {

std::string reason_of(AgentSocketError::Kind kind, const std::string& path, int error_number) {
  using Kind = AgentSocketError::Kind;
  // Copied at once, since strerror() may reuse its buffer. Kinds that do not stem from a failed
  // system call leave it out.
  const std::string system = std::strerror(error_number);
  switch (kind) {
    case Kind::kPathTooLong:
      return "socket path too long: " + path;
    case Kind::kFolderNotCreated:
      return "cannot create " + path + ": " + system;
    case Kind::kFolderNotRead:
      return "cannot inspect " + path + ": " + system;
    case Kind::kNotAFolder:
      return path + " is not a folder";
    case Kind::kOtherOwner:
      return path + " belongs to another user";
    case Kind::kFolderOpen:
      return path + " is open to other users";
    case Kind::kNotASocket:
      return path + " is not a socket";
    case Kind::kInUse:
      return path + " 已被其他程序占用";
    case Kind::kProbeFailed:
      return "cannot probe " + path + ": " + system;
    case Kind::kStaleKept:
      return "cannot remove stale " + path + ": " + system;
    // Has no wording of its own: the system's text is returned alone, without the path.
    case Kind::kSystem:
      break;
  }
  return system;
}

}  // namespace

std::string AgentSocketError::text() const {
  return "SSH Agent 启动失败：" + reason_of(kind_, path_.string(), errno_);
}

}  // namespace qm::ssh
