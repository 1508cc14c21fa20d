// core/vault/item_index.h — the unlocked vault's in-memory index of item summaries: building it
// at unlock, refreshing it after bulk changes, and the listing, trash and search served from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/crypto/key32.h"
#include "qm/core/vault/item_summary.h"
#include "qm/core/vault/summary_list.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// Opens every row with the key and makes the vault unlocked with that key and the new index,
// replacing (and wiping) any previous key. All or nothing: on the first row that fails the error
// is returned, the vault stays as it was, and the offered key is wiped.
DbResult<void> vault_build_index(Vault& vault, Key32 vault_key);

// Rebuilds the index of an unlocked vault with its current key; on failure the old index stays.
// Locked while locked.
DbResult<void> vault_refresh_index(Vault& vault);

// Brings the index in step with a bulk change that committed: each changed entry replaces the
// one with its id in place, or is appended when it is new. A stale index is rebuilt whole
// instead (and is stale no more once that succeeds). Locked while locked.
DbResult<void> vault_index_update(Vault& vault, std::vector<ItemSummary> changed);

// Marks the index of an unlocked vault as stale: a bulk change committed rows of which the index
// knows nothing, and which a later pass may skip as already applied.
void vault_index_mark_stale(Vault& vault);

// The entries not in the trash whose type is the filter (or, without one, one of the first
// seven types), newest first; equal times keep index order. Locked while locked.
DbResult<SummaryList> vault_list_summaries(const Vault& vault, std::optional<ItemType> type);

// The entries in the trash, of every type, newest first. Locked while locked.
DbResult<SummaryList> vault_list_trash(const Vault& vault);

// The entries (not in the trash, of the first seven types) whose search text holds every term
// of the query; those whose title begins with the first term first, then newest first. A query
// without terms lists as vault_list_summaries without a filter. Locked while locked.
DbResult<SummaryList> vault_search(const Vault& vault, std::string_view query);

// The lower-cased text search compares with: title, subtitle, provider, tags and the accounts'
// title, username and host, separated by spaces.
std::string item_search_text(const ItemSummary& summary);
// The same text appended to `text`.
void append_search_text(std::string& text, const ItemSummary& summary);

// The query split at white space, empty pieces dropped, each lower-cased.
std::vector<std::string> item_search_terms(std::string_view query);

// None when the search text (item_search_text) misses a term; else whether its title begins
// with the first term. Called with at least one term.
std::optional<bool> item_search_match(const std::vector<std::string>& terms,
                                      std::string_view search_text);

}  // namespace qm::core
