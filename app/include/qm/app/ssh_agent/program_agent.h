// app/ssh_agent/program_agent.h — the SSH agent the program serves: the agent socket answered by
// the agent hub, every status change announced as "agent-changed".
#pragma once

#include <filesystem>

#include "qm/app/events/event_sink.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/ssh/agent_service.h"
#include "qm/ssh/agent_socket.h"

namespace qm::app {

class AppState;

class ProgramAgent {
 public:
  // Serves at socket_path once started; hub, state and events must outlive the agent.
  ProgramAgent(AgentHub& hub, AppState& state, EventSink& events,
               std::filesystem::path socket_path = ssh::default_agent_socket_path());
  // Releases every connection that waits in the hub, then ends the listener and connections.
  ~ProgramAgent();
  ProgramAgent(const ProgramAgent&) = delete;
  ProgramAgent& operator=(const ProgramAgent&) = delete;

  // Starts a listener unless one is recorded; the outcome arrives as "agent-changed".
  void start() { service_.start(); }
  // Stops the listener and removes the socket file, then refuses the queued confirmations;
  // connections already served go on.
  void stop();
  // Starts the agent when the settings' SSH mode is "agent" (the modes "files" and "off" serve
  // no socket). Returns whether it was started.
  bool start_for_mode();

  ssh::AgentStatus status() const { return service_.status(); }
  // Waits until the listener has reported running or failure.
  ssh::AgentStatus wait_started() const { return service_.wait_started(); }
  const std::filesystem::path& socket_path() const { return service_.socket_path(); }

 private:
  AgentHub& hub_;
  AppState& state_;
  ssh::AgentService service_;
};

}  // namespace qm::app
