/*
 * Keeps one event connection to the sync server open and turns its events into requests for sync
 * rounds. realtime_session loads the session, opens the socket and runs hold until the link is
 * replaced or the connection fails; realtime_down clears the status flag afterwards.
 */
#include "qm/app/sync/realtime_channel.h"

#include "qm/app/sync/sync_session.h"
#include "qm/core/sync/realtime_event.h"
#include "qm/core/sync/server_url.h"

namespace qm::app {

namespace net = core::net;

std::string realtime_error_text(const net::NetError& error) {
  std::string text(error.text());
  // Status 0 means there is none to show. Text "x" with status 401 and cause "y" gives "x（HTTP
  // 401）：y".
  if (error.status != 0)
    text += "（HTTP " + std::to_string(error.status) + "）";
  if (!error.cause.empty())
    text += "：" + error.cause;
  return text;
}

RealtimeEnd RealtimeChannel::hold(net::EventSocket& socket, const RealtimeLink& link) {
  publish_status(deps_, *status_, [&](SyncStatus& s) {
    s.realtime = true;
    // Remembers which link raised the flag, for realtime_down to compare.
    flag_owner_ = link.generation;
  });
  // Changes made while no connection was open sent no event here, so a round is asked for at once.
  link.request_round();
  while (link.still_current()) {
    auto message = socket.read();
    if (!message.ok())
      return {RealtimeEnd::Kind::kError, realtime_error_text(message.error())};
    // Binary messages and unrecognised events are skipped without ending the connection.
    if (!message.value().binary && core::sync::read_realtime_event(message.value().data))
      link.request_round();
  }
  socket.close_without_code();
  return {RealtimeEnd::Kind::kClean, {}};
}

RealtimeEnd RealtimeChannel::realtime_session(const RealtimeLink& link) {
  std::optional<SyncSession> session = load_sync_session(deps_.state, deps_.keystore);
  if (!session)
    return {RealtimeEnd::Kind::kNoSession, {}};
  if (session->token.view().empty())
    return {RealtimeEnd::Kind::kError, "没有 token"};
  const std::string url =
      core::sync::events_url(core::sync::normalise_server_url(session->server_url));
  auto opened = net::EventSocket::open(url, session->token.view(), options_);
  if (!opened.ok())
    return {RealtimeEnd::Kind::kError, realtime_error_text(opened.error())};
  std::unique_ptr<net::EventSocket> socket = std::move(opened).value();

  // Lets another party end a blocked read. The hook refers to the local socket, so it is cleared
  // before this function returns.
  link.cancel_with([&socket] { socket->cancel(); });
  const RealtimeEnd end = hold(*socket, link);
  link.cancel_with({});
  return end;
}

void RealtimeChannel::realtime_down(const RealtimeLink& link) {
  publish_status(deps_, *status_, [&](SyncStatus& s) {
    // If link 4 has raised the flag before link 3 reports its end, the flag stays up.
    if (flag_owner_ == link.generation)
      s.realtime = false;
  });
}

}  // namespace qm::app
