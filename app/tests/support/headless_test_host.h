// app/tests/support/headless_test_host.h — what a test owns to build the program as the headless
// hosts build it: the in-memory platform and the host's own parts, with the clipboard's secrets
// cleared on the platform's timers, which only the test moves.
#pragma once

#include "qm/app/events/event_sink.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/platform/keystore.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/platform/recording_spawner.h"
#include "qm/quota/environment.h"
#include "qm/quota/https_transport.h"

namespace qm::app::testbed {

struct HeadlessTestHost {
  // The program's adapters over these parts and the threads' log; the log outlives the program.
  ProgramAdapters adapters(shell::LogSink& worker_log) {
    return headless_program_adapters(headless, {.events = events,
                                                .keystore = keystore,
                                                .spawner = spawner,
                                                .quota_env = quota_env,
                                                .quota_transports = quota_transports,
                                                .worker_log = worker_log,
                                                .clipboard_timers = headless.timers});
  }

  HeadlessPlatform headless;
  RecordingEventSink events;
  platform::MemorySecretStore store;
  platform::Keystore keystore{store};
  platform::RecordingSpawner spawner;
  quota::MapEnvironment quota_env;
  quota::HttpsTransportFactory quota_transports;
};

}  // namespace qm::app::testbed
