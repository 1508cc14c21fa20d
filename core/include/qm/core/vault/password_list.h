// core/vault/password_list.h — password-list note bodies: entries with their current passwords
// and password histories, the account summary of a list, and the host of an address.
//
// A password list is a note body with "format" = "password_list", "entries" (array of entry
// objects), "passwords" (entry id -> current password) and "password_history" (entry id ->
// array of {"changed_at", "value"}, newest first). Reading operations never change the body and
// read a member of the wrong shape as empty; writing operations repair the shape they need first
// (a non-object body becomes {}, a missing or mistyped member its empty container) and then
// cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/core/vault/item_summary.h"

namespace qm::core {

inline constexpr std::size_t kPasswordHistoryLimit = 5;

// The visible fields of one entry as the user interface sends them.
struct EntryInput {
  std::optional<std::string> id;
  std::string title;
  std::string username;
  std::string url;
  std::string notes;
};

// One row the user confirmed in the conversion of a plain note.
struct ConvertRow {
  std::optional<std::string> id;
  std::string title;
  std::string username;
  std::optional<std::string> password;
  std::string url;
  std::string notes;

  friend bool operator==(const ConvertRow&, const ConvertRow&) = default;
};

// One point of an entry's password history, without its value.
struct HistoryEntry {
  std::size_t index = 0;
  std::int64_t changed_at = 0;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// True when "format" is the text "password_list".
bool password_list_is(const nlohmann::json& body);

// The current password of the entry: "passwords"[id] when it is non-empty text.
std::optional<SecretString> password_list_password(const nlohmann::json& body, std::string_view id);

// The entry's history in stored order (newest first); changed_at is 0 where it is missing or not
// a signed 64-bit integer. Empty when the history is not an array.
std::vector<HistoryEntry> password_list_history(const nlohmann::json& body, std::string_view id);

// The old password at `index` of the entry's history when that element has a text "value" (an
// empty text counts), else none.
std::optional<SecretString> password_list_history_value(const nlohmann::json& body,
                                                        std::string_view id, std::size_t index);

// True when "entries" holds an element with that id (an element without a text id has the id "").
bool password_list_entry_exists(const nlohmann::json& body, std::string_view id);

// The names of "passwords" whose value is non-empty text, in ascending byte order.
std::vector<std::string> password_list_ids_with_password(const nlohmann::json& body);

// A copy of the body without "entries", "passwords" and "password_history"; {} for a non-object.
nlohmann::json password_list_rest(const nlohmann::json& body);

// One account per element of the "entries" array whose "id" is non-empty text, in list order.
std::vector<NoteAccount> password_list_accounts(const nlohmann::json& entries);

// "n 个账号", then " · " and up to three names joined by "、", and "等" from four accounts on. A
// name is the title, else the host, else the username; accounts without one are skipped.
std::string password_list_summary_text(std::span<const NoteAccount> accounts);

// The lower-case host of an address (scheme, user information, port, path, query and fragment
// removed; brackets of an IPv6 address dropped), or "" when there is none or it holds white space.
std::string url_host(std::string_view address);

// Edits the entry with the input's id (its title, username, url, notes and updated_at; other
// members stay), or appends a new entry with a fresh UUIDv7 id when the input has no id. Texts
// are trimmed (notes at the end only). Gives the entry's id, or none when the given id names no
// entry; fails only when a new id cannot be drawn (RandomUnavailable), the body then unchanged.
Result<std::optional<std::string>, CryptoError> password_list_upsert_entry(nlohmann::json& body,
                                                                           const EntryInput& input,
                                                                           std::int64_t now);

// Sets the entry's current password (an empty one removes it), stamping updated_at and
// password_changed_at with `now`; a different non-empty old password goes to the front of the
// history, which keeps its 5 newest. False when no entry with the id exists as an object.
bool password_list_set_password(nlohmann::json& body, std::string_view id,
                                std::string_view password, std::int64_t now);

// Makes the old password at `index` current again (and the current one, when different, the
// newest history item). False when there is no such old password or no such entry; in the latter
// case the history item is already taken out and the caller must not store the body.
bool password_list_restore_password(nlohmann::json& body, std::string_view id, std::size_t index,
                                    std::int64_t now);

// Removes every entry with the id with its password and history. False when none was removed.
bool password_list_remove_entry(nlohmann::json& body, std::string_view id);

// Moves the first entry with the id to min(target, length - 1). False when there is none.
bool password_list_move_entry(nlohmann::json& body, std::string_view id, std::size_t target);

// Appends one new entry per row (their ids ignored), sets the non-empty passwords, removes
// "body" and sets "format" to "password_list". Gives the number of rows; fails only when a new
// id cannot be drawn (RandomUnavailable).
Result<std::size_t, CryptoError> password_list_from_note(nlohmann::json& body,
                                                         std::span<const ConvertRow> rows,
                                                         std::int64_t now);

// The JSON number of a time or count as bodies hold it after a round trip through their text:
// non-negative values as unsigned integers, so in-memory and stored bodies compare equal.
nlohmann::json json_integer(std::int64_t value);

}  // namespace qm::core
