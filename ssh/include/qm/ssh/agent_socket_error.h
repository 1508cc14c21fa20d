// qm/ssh/agent_socket_error.h — why the agent's socket could not be made to listen. Every text
// begins "SSH Agent 启动失败："; the kinds name the path or folder at fault and, where the system
// refused a step, its text of the error number.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

namespace qm::ssh {

class AgentSocketError {
 public:
  enum class Kind {
    kPathTooLong,       // "socket path too long: <path>"
    kFolderNotCreated,  // "cannot create <folder>: " and the system's text
    kFolderNotRead,     // "cannot inspect <folder>: " and the system's text
    kNotAFolder,        // "<folder> is not a folder"
    kOtherOwner,        // "<folder> belongs to another user"
    kFolderOpen,        // "<folder> is open to other users"
    kNotASocket,        // "<path> is not a socket"
    kInUse,             // "<path> 已被其他程序占用": a live listener holds it
    kProbeFailed,       // "cannot probe <path>: " and the system's text
    kStaleKept,         // "cannot remove stale <path>: " and the system's text
    kSystem,            // the system's text of a failed socket, bind, chmod or listen
  };

  // `path` is the socket's or its folder's, by kind; `error_number` that of the refused step.
  AgentSocketError(Kind kind, std::filesystem::path path, int error_number = 0)
      : kind_(kind), path_(std::move(path)), errno_(error_number) {}

  Kind kind() const { return kind_; }
  const std::filesystem::path& path() const { return path_; }
  std::string text() const;

 private:
  Kind kind_;
  std::filesystem::path path_;
  int errno_;
};

}  // namespace qm::ssh
