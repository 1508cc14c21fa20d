// core/vault/vault_sync.h — the local vault's side of synchronisation: which server it is
// connected to and the last server revision it saw, the items waiting for push, the server's
// answers to a push, pulled items applied with three-way merges, and forgetting the server.
//
// Per item the vault keeps the server revision its copy is based on (0 when the server never
// accepted it) and whether it holds a change the server has not accepted (dirty). Every
// operation runs under the caller's vault mutex for the one call; between collecting a batch and
// recording its answers the user may change items, which the push bookkeeping allows for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/sync/remote_records.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// The connection as the account row records it.
struct SyncState {
  std::string server_url;
  std::string email;  // empty when none is stored
  std::string device_id;
  std::string role;  // "member" when none is stored
  std::int64_t last_seen_revision = 0;
  std::optional<std::int64_t> last_sync_at;  // milliseconds; none before the first sync

  friend bool operator==(const SyncState&, const SyncState&) = default;
};

// The connection, or none when the vault has no account row or no server URL or device id (not
// connected). Works while locked. Fails with Database.
DbResult<std::optional<SyncState>> vault_sync_state(Vault& vault);

// The four columns a login writes into the account row, as stored (none for NULL).
struct AccountLogin {
  std::optional<std::string> server_url;
  std::optional<std::string> email;
  std::optional<std::string> device_id;
  std::optional<std::string> role;
  friend bool operator==(const AccountLogin&, const AccountLogin&) = default;
};

// Reads those four columns, so that a login whose token could not be kept can be undone. Works
// while locked. Fails with NotCreated without an account row, else with Database.
DbResult<AccountLogin> vault_account_login(Vault& vault);

// Writes the four columns back as read. Works while locked. Fails with Database.
DbResult<void> vault_restore_account_login(Vault& vault, const AccountLogin& login);

// The highest server revision this vault has recorded. Works while locked. Fails with Database.
DbResult<std::int64_t> vault_last_seen_revision(Vault& vault);

// At most `limit` dirty items as they are pushed, oldest change first, each with its type as the
// tag and its local revision as the base revision. A file item that is not deleted is held back
// while any of its blobs waits for upload. Fails with Locked, Corrupt "item type" (a stored type
// that does not parse fails the whole call) or Database.
DbResult<std::vector<SyncItem>> vault_collect_dirty(Vault& vault, std::size_t limit);

// Whether any item waits for push, by the same rule as the collection. Works while locked. Fails
// with Database.
DbResult<bool> vault_count_dirty(Vault& vault);

// Records the server's answers to a pushed batch, in order, in one transaction. An accepted change
// gives the item the server's revision and makes it clean only when its ciphertext and deleted
// flag are still those pushed; an answer for an id that was not pushed is ignored. A conflict
// applies the server's copy as a pulled item. Then the index takes the changed entries. On failure
// (Locked at a conflict or at the index, Crypto, Database) the answers recorded before stay.
DbResult<PushApplied> vault_apply_push_result(Vault& vault, std::span<const SyncItem> pushed,
                                              std::span<const PushResult> results);

// Applies a pulled page in order, in one transaction, then raises the last seen revision to
// `revision` (never lowers it), records the time of the sync and puts the changed entries into
// the index. On the first item that fails the error is returned: the items before it stay
// applied, while the last seen revision, the time and the index stay as they were (the index is
// rebuilt by the next bulk change that completes), so the next pull asks for the same page again.
DbResult<PullApplied> vault_apply_pulled(Vault& vault, std::span<const SyncItem> items,
                                         std::int64_t revision);

// Applies one server copy of an item, in one transaction; returns whether it met a local change
// (a conflict of the merge). A tag of no known type is skipped (false, nothing written). Without
// a local row the copy is inserted clean; a local row at the server's revision or above is left;
// a clean older row is archived into the history and replaced; a dirty older row is merged with
// the server copy against the base in the history, and stays dirty unless the merge gave the
// server's copy. Fails with Locked, Crypto (a server, local or base copy that does not open),
// Corrupt "item json" or Database; nothing of the item is written then.
DbResult<bool> vault_apply_remote_item(Vault& vault, const SyncItem& item);

// Forgets the server in one transaction: the connection columns and the last seen revision are
// cleared (the e-mail and the remote wrap stay), every item becomes unsynced and dirty, and every
// cached blob waits for upload again. Works while locked. On failure nothing changes.
DbResult<void> vault_disconnect(Vault& vault);

// Keeps the wrap of the Vault Key that the account on the server holds when it belongs to this
// vault's account and differs from the local wrap (another device changed the password);
// otherwise clears the kept wrap. Works while locked. Fails with Database.
DbResult<void> vault_set_remote_wrapped_key(Vault& vault, const AccountBundle& bundle);

}  // namespace qm::core
