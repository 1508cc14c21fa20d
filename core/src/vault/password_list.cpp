/*
 * Reads and edits a password list kept as a JSON body, with account details in an array and
 * current and former passwords in two objects keyed by entry id. Readers answer with nothing when
 * the part they need is missing or of the wrong type, while writers put an empty array or object
 * in its place. Setting a password puts the old one at the front of its history, and restoring
 * goes through the same setter. Conversion of a note adds its rows through the same upsert and
 * setter before it drops the plain text.
 */
#include "qm/core/vault/password_list.h"

#include <algorithm>

#include "qm/core/json/body_members.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/core/util/uuid.h"

namespace qm::core {
namespace {

using json = nlohmann::json;

constexpr const char* kEntries = "entries";
constexpr const char* kPasswords = "passwords";
constexpr const char* kHistory = "password_history";

// The id that move, remove, set password and exists compare with: "" when it is not text.
std::string_view loose_id(const json& element) {
  // The returned view points into the element, so it must not be used after that element is
  // changed, moved or erased.
  if (element.is_object()) {
    const auto found = element.find("id");
    if (found != element.end() && found->is_string())
      return found->get_ref<const std::string&>();
  }
  return {};
}

json& entries_mut(json& body) {
  if (!body.is_object())
    body = json::object();
  // A missing member is created as null by the index operator and then becomes an array. A value
  // of another type is replaced, so its old content is lost.
  json& entries = body[kEntries];
  if (!entries.is_array())
    entries = json::array();
  return entries;
}

json& member_mut(json& body, const char* name) {
  if (!body.is_object())
    body = json::object();
  json& value = body[name];
  if (!value.is_object())
    value = json::object();
  return value;
}

// Gives the first match when ids repeat. An empty id matches the first element whose id is
// missing, empty or not text.
json::iterator find_loose(json& entries, std::string_view id) {
  return std::find_if(entries.begin(), entries.end(),
                      [&](const json& e) { return loose_id(e) == id; });
}

void wipe_text(std::string& text) {
  // Growing to the capacity brings the spare bytes into range without a new allocation, so
  // leftovers of a longer earlier text are zeroed too. The string is then all zeros at full
  // length, and the caller must assign or erase it.
  text.resize(text.capacity());
  secure_zero(text.data(), text.size());
}

bool has_white_space(std::string_view text) {
  for (Utf8Cursor cursor(text); !cursor.at_end();) {
    if (is_white_space(cursor.next_lossy()))
      return true;
  }
  return false;
}

}  // namespace

json json_integer(std::int64_t value) {
  // The JSON parser stores non-negative integers as unsigned, so values written here have the same
  // type as ones read back.
  if (value >= 0)
    return json(static_cast<std::uint64_t>(value));
  return json(value);
}

bool password_list_is(const json& body) {
  const json* format = body_member(body, "format");
  return format && format->is_string() && format->get_ref<const std::string&>() == "password_list";
}

std::optional<SecretString> password_list_password(const json& body, std::string_view id) {
  const json* passwords = body_member(body, kPasswords);
  if (!passwords || !passwords->is_object())
    return std::nullopt;
  const auto found = passwords->find(id);
  // An empty stored password counts as no password, as it does in password_list_ids_with_password.
  if (found == passwords->end() || !found->is_string() ||
      found->get_ref<const std::string&>().empty())
    return std::nullopt;
  return SecretString(found->get_ref<const std::string&>());
}

namespace {

const json* history_of(const json& body, std::string_view id) {
  const json* history = body_member(body, kHistory);
  if (!history || !history->is_object())
    return nullptr;
  const auto found = history->find(id);
  if (found == history->end() || !found->is_array())
    return nullptr;
  return &*found;
}

std::int64_t changed_at_of(const json& item) {
  const json* at = body_member(item, "changed_at");
  if (!at)
    return 0;
  // is_number_integer is also true for unsigned numbers, so these are excluded here and checked
  // against the signed range below. Values that do not fit, and ones that are no integers, count
  // as 0.
  if (at->is_number_integer() && !at->is_number_unsigned())
    return at->get<std::int64_t>();
  if (at->is_number_unsigned() && at->get<std::uint64_t>() <= INT64_MAX)
    return static_cast<std::int64_t>(at->get<std::uint64_t>());
  return 0;
}

}  // namespace

std::vector<HistoryEntry> password_list_history(const json& body, std::string_view id) {
  std::vector<HistoryEntry> out;
  if (const json* history = history_of(body, id))
    for (std::size_t i = 0; i < history->size(); ++i)
      out.push_back({i, changed_at_of((*history)[i])});
  return out;
}

std::optional<SecretString> password_list_history_value(const json& body, std::string_view id,
                                                        std::size_t index) {
  // The index is the position that password_list_history reports. Setting or restoring a password
  // shifts these positions, so an index must be read again after either.
  const json* history = history_of(body, id);
  if (!history || index >= history->size())
    return std::nullopt;
  const json* value = body_member((*history)[index], "value");
  if (!value || !value->is_string())
    return std::nullopt;
  return SecretString(value->get_ref<const std::string&>());
}

bool password_list_entry_exists(const json& body, std::string_view id) {
  const json* entries = body_member(body, kEntries);
  if (!entries || !entries->is_array())
    return false;
  return std::any_of(entries->begin(), entries->end(),
                     [&](const json& e) { return loose_id(e) == id; });
}

std::vector<std::string> password_list_ids_with_password(const json& body) {
  std::vector<std::string> ids;
  const json* passwords = body_member(body, kPasswords);
  if (!passwords || !passwords->is_object())
    return ids;
  // The object's map keeps its names in ascending byte order.
  for (auto it = passwords->begin(); it != passwords->end(); ++it)
    if (it->is_string() && !it->get_ref<const std::string&>().empty())
      ids.push_back(it.key());
  return ids;
}

json password_list_rest(const json& body) {
  if (!body.is_object())
    return json::object();
  // Works on a copy, so the body keeps its entries and secrets. Erasing a name that is not there
  // does nothing.
  json rest = body;
  rest.erase(kEntries);
  rest.erase(kPasswords);
  rest.erase(kHistory);
  return rest;
}

std::vector<NoteAccount> password_list_accounts(const json& entries) {
  std::vector<NoteAccount> accounts;
  if (!entries.is_array())
    return accounts;
  for (const json& element : entries) {
    const json* id = body_member(element, "id");
    // Entries without a non-empty text id are left out of the result but stay in the array.
    if (!id || !id->is_string() || id->get_ref<const std::string&>().empty())
      continue;
    accounts.push_back({id->get<std::string>(), body_text(element, "title"),
                        body_text(element, "username"), url_host(body_text(element, "url"))});
  }
  return accounts;
}

std::string password_list_summary_text(std::span<const NoteAccount> accounts) {
  if (accounts.empty())
    return {};
  std::vector<std::string_view> names;
  for (const NoteAccount& a : accounts) {
    // Three names at most are shown, and accounts with no title, host or username are passed over.
    // Five accounts titled A to E give "5 个账号 · A、B、C等".
    if (names.size() == 3)
      break;
    if (!a.title.empty())
      names.push_back(a.title);
    else if (!a.host.empty())
      names.push_back(a.host);
    else if (!a.username.empty())
      names.push_back(a.username);
  }
  std::string text = std::to_string(accounts.size()) + " 个账号";
  if (names.empty())
    return text;
  text += " · ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0)
      text += "、";
    text += names[i];
  }
  if (accounts.size() >= 4)
    text += "等";
  return text;
}

std::string url_host(std::string_view address) {
  std::string_view rest = trim_white_space(address);
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos)
    rest.remove_prefix(scheme + 3);
  else if (rest.starts_with("mailto:"))
    rest.remove_prefix(7);
  // The path must go before the search for "@", or an "@" inside a path would be taken for the end
  // of a user part.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
    rest.remove_prefix(at + 1);
  std::string_view host;
  // An address in brackets contains colons itself, so it ends at "]" and not at the first colon:
  // "[::1]:443" gives "::1".
  if (rest.starts_with("[")) {
    rest.remove_prefix(1);
    host = rest.substr(0, rest.find(']'));
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (host.empty() || has_white_space(host))
    return {};
  return to_lower_full(host);
}

Result<std::optional<std::string>, CryptoError> password_list_upsert_entry(json& body,
                                                                           const EntryInput& input,
                                                                           std::int64_t now) {
  const std::string title = std::string(trim_white_space(input.title));
  const std::string username = std::string(trim_white_space(input.username));
  const std::string url = std::string(trim_white_space(input.url));
  // Only the end of the notes is trimmed, so the indentation of their first line is kept.
  const std::string notes = std::string(trim_white_space_end(input.notes));
  if (input.id && !input.id->empty()) {
    json& entries = entries_mut(body);
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const json& e) {
      const json* id = body_member(e, "id");
      return id && id->is_string() && id->get_ref<const std::string&>() == *input.id;
    });
    // An id that is given but not found adds no entry; the caller sees an empty optional, not an
    // error.
    if (found == entries.end() || !found->is_object())
      return std::optional<std::string>();
    (*found)["title"] = title;
    (*found)["username"] = username;
    (*found)["url"] = url;
    (*found)["notes"] = notes;
    (*found)["updated_at"] = json_integer(now);
    return std::optional<std::string>(*input.id);
  }
  // The id is made before the body is touched, so a failure here leaves the body as it was.
  QM_TRY_ASSIGN(std::string id, uuid_v7(now));
  json entry = {{"id", id},   {"title", title}, {"username", username},
                {"url", url}, {"notes", notes}, {"updated_at", json_integer(now)}};
  entries_mut(body).push_back(std::move(entry));
  return std::optional<std::string>(std::move(id));
}

bool password_list_set_password(json& body, std::string_view id, std::string_view password,
                                std::int64_t now) {
  json& entries = entries_mut(body);
  const auto entry = find_loose(entries, id);
  if (entry == entries.end() || !entry->is_object())
    return false;
  (*entry)["updated_at"] = json_integer(now);
  (*entry)["password_changed_at"] = json_integer(now);

  const std::string key(id);
  // Objects are maps whose nodes stay in place, so adding members to the body here and below does
  // not invalidate the references and iterators already held.
  json& passwords = member_mut(body, kPasswords);
  const auto old = passwords.find(key);
  if (old != passwords.end() && old->is_string()) {
    const std::string& old_text = old->get_ref<const std::string&>();
    // Setting the same password again adds no history item, though both timestamps above still
    // move.
    if (!old_text.empty() && old_text != password) {
      json& histories = member_mut(body, kHistory);
      json& history = histories[key];
      if (!history.is_array())
        history = json::array();
      // Inserted at the front, so the history runs from newest to oldest. The time is when this
      // password was replaced, not when it was first set.
      history.insert(history.begin(), json{{"changed_at", json_integer(now)}, {"value", old_text}});
      while (history.size() > kPasswordHistoryLimit)
        history.erase(history.size() - 1);
    }
  }
  // An empty password removes the slot instead of storing empty text; the old value has already
  // gone into the history.
  if (!password.empty()) {
    json& slot = passwords[key];
    // The old text is zeroed before the new one is copied in, so the password argument must not be
    // a view into this slot.
    if (slot.is_string())
      wipe_text(slot.get_ref<std::string&>());
    slot = std::string(password);
  } else if (old != passwords.end()) {
    if (old->is_string())
      wipe_text(old->get_ref<std::string&>());
    passwords.erase(key);
  }
  return true;
}

bool password_list_restore_password(json& body, std::string_view id, std::size_t index,
                                    std::int64_t now) {
  // Takes a copy first, because the history item is wiped and erased before the setter runs.
  const std::optional<SecretString> restored = password_list_history_value(body, id, index);
  if (!restored)
    return false;
  json& history = member_mut(body, kHistory)[std::string(id)];
  json& item = history[index];
  json_wipe(item);
  // Removing the item first keeps it from appearing both as current password and in the history.
  // With current d and history c, b, a, restoring index 1 makes b current and leaves d, c, a.
  history.erase(index);
  return password_list_set_password(body, id, restored->view(), now);
}

bool password_list_remove_entry(json& body, std::string_view id) {
  json& entries = entries_mut(body);
  json kept = json::array();
  bool removed = false;
  for (json& element : entries) {
    if (loose_id(element) == id)
      removed = true;
    else
      kept.push_back(std::move(element));
  }
  if (!removed)
    return false;
  entries = std::move(kept);
  const std::string key(id);
  // Passwords and history are stored apart from the entry, so they must be removed here too, and
  // each is wiped before its node is freed.
  json& passwords = member_mut(body, kPasswords);
  if (const auto found = passwords.find(key); found != passwords.end()) {
    json_wipe(*found);
    passwords.erase(key);
  }
  json& histories = member_mut(body, kHistory);
  if (const auto found = histories.find(key); found != histories.end()) {
    json_wipe(*found);
    histories.erase(key);
  }
  return true;
}

bool password_list_move_entry(json& body, std::string_view id, std::size_t target) {
  json& entries = entries_mut(body);
  const auto found = find_loose(entries, id);
  if (found == entries.end())
    return false;
  json element = std::move(*found);
  entries.erase(found);
  // The target counts positions after the element was taken out, and one past the end means last:
  // moving the first of A, B, C to 2 gives B, C, A.
  const std::size_t at = std::min(target, entries.size());
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(element));
  return true;
}

Result<std::size_t, CryptoError> password_list_from_note(json& body,
                                                         std::span<const ConvertRow> rows,
                                                         std::int64_t now) {
  std::size_t count = 0;
  for (const ConvertRow& row : rows) {
    // No id is passed, so the upsert always adds an entry and returns its new id, which makes the
    // dereference below valid.
    QM_TRY_ASSIGN(const std::optional<std::string> id,
                  password_list_upsert_entry(
                      body, {std::nullopt, row.title, row.username, row.url, row.notes}, now));
    if (row.password && !row.password->empty())
      password_list_set_password(body, *id, *row.password, now);
    ++count;
  }
  if (!body.is_object())
    body = json::object();
  // The plain text is wiped only after all rows are stored, so a failure while making an id
  // returns with the note's text still in the body.
  if (const auto plain = body.find("body"); plain != body.end()) {
    json_wipe(*plain);
    body.erase("body");
  }
  body["format"] = "password_list";
  return count;
}

}  // namespace qm::core
