// app/ssh_agent/program_agent.h — the SSH agent the program serves: the agent socket with the
// vault's offered keys as its keys, every status change announced as "agent-changed".
#pragma once

#include <filesystem>

#include "qm/app/events/event_sink.h"
#include "qm/ssh/agent_service.h"
#include "qm/ssh/agent_socket.h"

namespace qm::app {

class AppState;

class ProgramAgent {
 public:
  // Serves at socket_path once started; state and events must outlive the agent.
  ProgramAgent(AppState& state, EventSink& events,
               std::filesystem::path socket_path = ssh::default_agent_socket_path());

  // Starts a listener unless one is recorded; the outcome arrives as "agent-changed".
  void start() { service_.start(); }
  // Stops the listener and removes the socket file; connections already served go on.
  void stop() { service_.stop(); }
  // Starts the agent when the settings' SSH mode is "agent" (the modes "files" and "off" serve
  // no socket). Returns whether it was started.
  bool start_for_mode();

  ssh::AgentStatus status() const { return service_.status(); }
  // Waits until the listener has reported running or failure.
  ssh::AgentStatus wait_started() const { return service_.wait_started(); }
  const std::filesystem::path& socket_path() const { return service_.socket_path(); }

 private:
  AppState& state_;
  ssh::AgentService service_;
};

}  // namespace qm::app
