// app/items/item_query_commands.h — the read-only item commands: listing, the trash, search and
// one item's view. Each takes the vault mutex for one store call, changes nothing and announces
// nothing; lists come from the unlocked vault's index, so no body is decrypted for them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/item_records.h"
#include "qm/app/state/app_state.h"
#include "qm/core/result.h"

namespace qm::app {

// The live items of the named type (any of the nine), or of the seven listable types without
// one, newest first. A text that names no type is "bad_request" "未知类型 " and the text, before
// the vault is touched; then not_initialized or locked.
Result<SummaryList, CmdError> list_items(AppState& state, std::optional<std::string> item_type);

// The items in the trash, of every type, most recently changed first.
Result<SummaryList, CmdError> list_trash(AppState& state);

// The live items of the seven listable types whose list record holds every term of the query;
// those whose title begins with the first term first. A query without terms lists as
// list_items without a type.
Result<SummaryList, CmdError> search_items(AppState& state, std::string query);

// One item, trashed ones included, without its secret members (named in "secret_fields" when they
// hold a value). not_found "条目不存在" for an id without a row.
Result<ItemView, CmdError> get_item(AppState& state, std::string id);

}  // namespace qm::app
