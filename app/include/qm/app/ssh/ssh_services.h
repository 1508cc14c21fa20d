// app/ssh/ssh_services.h — what the SSH key commands reach besides AppState, registered once at
// start-up (`registry.manage<SshServices>(services)`) and taken in a command row as
// `StateParam<SshServices, "ssh">`.
#pragma once

#include "qm/app/events/event_sink.h"
#include "qm/app/ssh/ssh_dir.h"
#include "qm/app/state/change_notifier.h"
#include "qm/framework/dialogs.h"
#include "qm/platform/clipboard.h"
#include "qm/platform/spawner.h"

namespace qm::app {

class AgentHub;
class AgentCache;
class KeyFilesHub;
class ProgramAgent;
class StateRegistry;

// Every member must outlive every call.
struct SshServices {
  AgentHub& hub;
  AgentCache& cache;
  ChangeNotifier& notifier;
  EventSink& events;
  platform::Clipboard& clipboard;
  // Opens the hosting sites' SSH-key pages.
  platform::Spawner& spawner;
  framework::Dialogs& dialogs;
  // Names the home folder whose .ssh the commands use.
  HomeSource home;
  KeyFilesHub& files;
  ProgramAgent& agent;
  // Where the tray's refresh is found.
  const StateRegistry& states;
};

}  // namespace qm::app
