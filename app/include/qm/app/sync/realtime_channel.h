// app/sync/realtime_channel.h — the realtime channel of the sync worker: while this device is
// connected, one websocket to the account server whose every notice asks for a round at once,
// and the realtime flag of the status kept true exactly while a connection stands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qm/app/sync/sync_round.h"
#include "qm/app/sync/sync_status.h"
#include "qm/app/sync/sync_worker.h"
#include "qm/core/net/event_socket.h"

namespace qm::app {

class RealtimeChannel final : public RealtimePasses {
 public:
  // `deps` and `status` outlive every realtime thread.
  RealtimeChannel(const SyncRoundDeps& deps, std::shared_ptr<SyncStatusBoard> status,
                  core::net::EventSocketOptions options = {})
      : deps_(deps), status_(std::move(status)), options_(std::move(options)) {}

  // One connection with the session's token: realtime set and a round asked for once it
  // stands, a round for every notice read (other messages are ignored), and a close without
  // code once the link is retired. Error texts never hold the token.
  RealtimeEnd realtime_session(const RealtimeLink& link) override;
  // The realtime flag cleared unless a newer generation's connection set it, announced and the
  // tray refreshed.
  void realtime_down(const RealtimeLink& link) override;

 private:
  // From the connection standing until it breaks or the link is retired.
  RealtimeEnd hold(core::net::EventSocket& socket, const RealtimeLink& link);

  const SyncRoundDeps& deps_;
  std::shared_ptr<SyncStatusBoard> status_;
  core::net::EventSocketOptions options_;
  // The generation whose connection set the realtime flag last. A retired thread's connection
  // may end after the newer one stands; it must not clear the flag that one set. Read and
  // written only inside the status board's changes, under its mutex.
  std::uint64_t flag_owner_ = 0;
};

// "<fixed text>" or "<fixed text>：<cause>" of a failed connection, for the log.
std::string realtime_error_text(const core::net::NetError& error);

}  // namespace qm::app
