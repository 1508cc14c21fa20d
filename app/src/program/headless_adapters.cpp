/*
 * Builds the adapter set for running the program without a window system. Each adapter comes from
 * one of two sources: the HeadlessPlatform passed in, or the parts the host brings itself, such as
 * its events, keystore and spawner. Fields not named in the initializer keep their defaults.
 */
#include "qm/app/program/headless_adapters.h"

namespace qm::app {

ProgramAdapters headless_program_adapters(HeadlessPlatform& platform,
                                          const HeadlessHostParts& own) {
  ProgramAdapters adapters{.events = own.events,
                           .shell = platform.shell,
                           .keystore = own.keystore,
                           .dialogs = platform.dialogs,
                           .clipboard = platform.clipboard,
                           .timers = own.clipboard_timers,
                           .spawner = own.spawner,
                           .notifier = platform.notices,
                           .network_cost = platform.network_cost,
                           .autostart = platform.autostart,
                           .agent_windows = platform.agent_windows,
                           .webapp_surface = platform.webapp_surface,
                           .quota_env = own.quota_env,
                           .quota_transports = own.quota_transports,
                           .log = platform.log,
                           .worker_log = own.worker_log,
                           .task_threads = kHeadlessTaskThreads,
                           .blocking_threads = kHeadlessBlockingThreads};
  // update_config is not set above, so it starts from its defaults and only its target is emptied.
  // This must happen before the adapters are returned, as ProgramAssembly moves the configuration
  // into its updater.
  adapters.update_config.target.clear();
  return adapters;
}

}  // namespace qm::app
