// app/sync/sync_session.h — the one way to the account server for everything that talks to it as
// this device: the server and device recorded in the vault's account row, the device token kept
// in the credential store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/app/command/cmd_error.h"
#include "qm/app/state/app_state.h"
#include "qm/core/sync/sync_client.h"
#include "qm/core/util/secret.h"
#include "qm/platform/keystore.h"

namespace qm::app {

struct SyncSession {
  std::string server_url;
  SecretString token;
};

// The device token kept for the account: none when there is no entry, the store fails or the
// value is not valid UTF-8.
std::optional<SecretString> stored_device_token(platform::Keystore& keystore,
                                                std::string_view account_id);

// The session of the open vault, locked or not: none without a vault, when the account row names
// no server or device (or cannot be read) and when no usable device token is stored. The vault
// mutex is released before the credential store is read.
std::optional<SyncSession> load_sync_session(AppState& state, platform::Keystore& keystore);

// A client for the session, carrying its token; none without a session or when the recorded
// address makes no client.
std::optional<core::sync::SyncClient> open_sync_client(
    AppState& state, platform::Keystore& keystore, const core::sync::SyncClientOptions& options);

inline constexpr std::string_view kNotConnectedText = "本机尚未连接同步服务";

// open_sync_client for a command: not_connected "本机尚未连接同步服务" without a client.
Result<core::sync::SyncClient, CmdError> connected_client(
    AppState& state, platform::Keystore& keystore, const core::sync::SyncClientOptions& options);

// Whether load_sync_session finds a session.
bool sync_connected(AppState& state, platform::Keystore& keystore);

}  // namespace qm::app
