/*
 * Reduces an item's body to the summary shown in lists, and writes summaries as JSON. A body
 * arrives either whole or as a quick reading of selected members; WholeBody and ReadBody give both
 * the same text and value calls, so the one summary_of template serves both paths. Its choice of
 * members has to agree with title_member and item_summary_members, which names what a quick
 * reading must collect. API keys are masked before they enter a summary. The write_json overloads
 * nest, with the item's overload calling those for its file and note parts.
 */
#include "qm/core/vault/item_summary.h"

#include <algorithm>
#include <array>

#include "qm/core/json/body_members.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/core/vault/password_list.h"

namespace qm::core {
namespace {

using json = nlohmann::json;

// Four bullet characters, each three bytes in UTF-8, so its size() is 12. The count is fixed and
// says nothing of the key's length.
constexpr std::string_view kMask = "\u2022\u2022\u2022\u2022";
// A shorter key is shown as the mask alone. At exactly 12 characters the four-character tail still
// leaves 8 hidden.
constexpr std::size_t kMaskMinScalars = 12;
constexpr std::size_t kMaskTailScalars = 4;
// A shown prefix must leave at least this many characters of the key hidden.
constexpr std::size_t kMaskMinHidden = 8;

// What a summary reads of a whole body: its members by name.
class WholeBody {
 public:
  explicit WholeBody(const json& body) : body_(body) {}

  // The member when it is a string, else "".
  std::string_view text(const char* name) const {
    const json* value = body_member(body_, name);
    return value && value->is_string() ? std::string_view(value->get_ref<const std::string&>())
                                       : std::string_view();
  }
  // The member of any kind, or null.
  const json* value(const char* name) const { return body_member(body_, name); }

 private:
  // Borrowed: the body must outlive this reader, and so must the views that text() returns.
  const json& body_;
};

// What a summary reads of the quick reading of a body's summary members. A string member is
// no value here, which every reader of a value below takes as absent, as it takes a string.
class ReadBody {
 public:
  explicit ReadBody(const JsonPlainMembers& members) : members_(members) {}

  // A member the reading does not hold as text becomes "", matching what WholeBody gives for a
  // missing or non-string member.
  std::string_view text(const char* name) const {
    return members_.text(name).value_or(std::string_view());
  }
  const json* value(const char* name) const { return members_.value(name); }

 private:
  // Borrowed, like the body in WholeBody.
  const JsonPlainMembers& members_;
};

// The member when it is a string of at least one character, else absent.
template <class Body>
std::optional<std::string> non_empty_member(const Body& body, const char* name) {
  const std::string_view value = body.text(name);
  if (value.empty())
    return std::nullopt;
  return std::string(value);
}

// starts_with for the few bytes of a prefix, compared in place rather than through a call.
bool begins_with(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (text[i] != prefix[i])
      return false;
  return true;
}

// The longest listed prefix wins, so with "sk-" and "sk-proj-" listed, a key starting "sk-proj-"
// shows the latter. An empty entry cannot win, because it is not longer than the empty start
// value.
std::string_view longest_prefix(std::string_view key, ApiKeyPrefixes prefixes) {
  std::string_view best;
  for (const std::string& prefix : prefixes)
    if (prefix.size() > best.size() && begins_with(key, prefix))
      best = prefix;
  // The built-in "sk-" is tried only when no listed prefix matched.
  if (best.empty() && key.starts_with("sk-"))
    best = key.substr(0, 3);
  return best;
}

// count_scalars, without its decoding for the ASCII texts keys are.
std::size_t scalars_of(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? text.size() : count_scalars(text);
}

// The separator appears only when both parts are present; with one missing the other stands alone,
// and with both missing the result is empty.
template <class Body>
std::string ssh_subtitle(const Body& body) {
  const std::string_view algorithm = body.text("algorithm");
  const std::string_view fingerprint = body.text("fingerprint");
  if (algorithm.empty())
    return std::string(fingerprint);
  if (fingerprint.empty())
    return std::string(algorithm);
  return std::string(algorithm) + " \u00b7 " + std::string(fingerprint);
}

// Members of the wrong kind are treated as absent, so a malformed body still yields a summary
// rather than an error.
template <class Body>
FileSummary file_part(const Body& body) {
  FileSummary file;
  file.mime = body.text("mime");
  // An unknown size becomes 0, whereas width and height further down stay absent, which keeps "not
  // known" apart from a real number.
  file.size = json_unsigned_value(body.value("size")).value_or(0);
  file.category = non_empty_member(body, "category").value_or("other");
  const json* sensitive = body.value("sensitive");
  // Only a JSON true counts; a number or a string leaves the file not sensitive.
  file.sensitive = sensitive && sensitive->is_boolean() && sensitive->get<bool>();
  file.width = json_unsigned_value(body.value("width"));
  file.height = json_unsigned_value(body.value("height"));
  // Only the presence of a thumb or preview object is noted; its contents stay in the body.
  const auto is_object = [](const json* value) { return value && value->is_object(); };
  file.has_thumb = is_object(body.value("thumb"));
  file.has_preview = is_object(body.value("preview"));
  return file;
}

// A missing or empty format counts as "plain".
template <class Body>
NoteSummary note_part(const Body& body) {
  NoteSummary note;
  note.format = non_empty_member(body, "format").value_or("plain");
  const json* entries = body.value("entries");
  // Accounts are listed for password lists only. Entries under another format are ignored, and
  // accounts then stays empty.
  if (note.format == "password_list" && entries && entries->is_array())
    note.accounts = password_list_accounts(*entries);
  return note;
}

// The members a type's summary reads of its own, followed by those every summary reads.
template <std::size_t N>
constexpr std::array<std::string_view, N + 4> shown_with_all(std::array<std::string_view, N> own) {
  // N must equal the number of names passed: a larger N would leave empty names in the array. The
  // file type's 9 names, for instance, become 13 with the shared four.
  std::array<std::string_view, N + 4> all{};
  std::copy(own.begin(), own.end(), all.begin());
  const std::array<std::string_view, 4> shared = {"provider", "expires_at", "group_id", "tags"};
  std::copy(shared.begin(), shared.end(), all.begin() + N);
  return all;
}

// Each name returned here must also be in item_summary_members for that type, or a quick reading
// would give an empty title.
const char* title_member(ItemType type) {
  switch (type) {
    case ItemType::kFile:
      return "filename";
    case ItemType::kNote:
      return "title";
    case ItemType::kRepoSecret:
      return "path";
    default:
      return "name";
  }
}

// The summary of a body read through `body`: a whole one or the quick reading of one, which
// give the same summary for the same body.
template <class Body>
ItemSummary summary_of(std::string id, ItemType type, std::int64_t updated_at, bool deleted,
                       const Body& body, ApiKeyPrefixes prefixes) {
  ItemSummary s;
  s.id = std::move(id);
  s.type = type;
  s.updated_at = updated_at;
  s.deleted = deleted;
  // A missing title member leaves the title empty.
  s.title = body.text(title_member(type));
  switch (type) {
    case ItemType::kApiKey:
      // The key is read where it lies, so no copy of it is left to wipe.
      s.subtitle = mask_api_key(body.text("key"), prefixes);
      break;
    case ItemType::kSshKey:
      s.subtitle = ssh_subtitle(body);
      break;
    case ItemType::kGpgKey:
      s.subtitle = body.text("fingerprint");
      break;
    case ItemType::kGitRepo:
      s.subtitle = body.text("url");
      break;
    case ItemType::kAiSubscription:
      s.subtitle = body.text("plan");
      break;
    case ItemType::kFile:
      s.subtitle = body.text("mime");
      s.file = file_part(body);
      break;
    case ItemType::kNote:
      s.note = note_part(body);
      // Built from the accounts just set, so note_part has to run first.
      s.subtitle = password_list_summary_text(s.note->accounts);
      break;
    case ItemType::kRepoSecret:
      break;
    case ItemType::kGroup:
      s.subtitle = body.text("kind");
      break;
  }
  // An empty string in these members counts as absent, so no summary carries an empty provider,
  // expiry or group.
  s.provider = non_empty_member(body, "provider");
  s.expires_at = non_empty_member(body, "expires_at");
  s.group_id = non_empty_member(body, "group_id");
  // Tags that are not strings are skipped one by one and the rest keep their order.
  if (const json* tags = body.value("tags"); tags && tags->is_array())
    for (const json& tag : *tags)
      if (tag.is_string())
        s.tags.push_back(tag.get<std::string>());
  return s;
}

}  // namespace

// Shows an optional prefix, the mask and the last four characters, with at least 8 characters
// hidden. With prefix "sk-" the key needs 3 + 4 + 8 = 15 characters: at 15 the prefix is shown, at
// 14 only the mask and tail are.
std::string mask_api_key(std::string_view key, ApiKeyPrefixes prefixes) {
  // Lengths are compared in characters, not bytes, so multi-byte text cannot pass as a longer key
  // and reveal too much.
  const std::size_t scalars = scalars_of(key);
  if (scalars < kMaskMinScalars)
    return std::string(kMask);
  std::string_view prefix = longest_prefix(key, prefixes);
  if (scalars < scalars_of(prefix) + kMaskTailScalars + kMaskMinHidden)
    prefix = {};
  // The tail is cut by characters too, so it does not start in the middle of a UTF-8 sequence.
  const std::string_view tail = utf8_suffix(key, kMaskTailScalars);
  std::string masked;
  masked.reserve(prefix.size() + kMask.size() + tail.size());
  masked.append(prefix).append(kMask).append(tail);
  return masked;
}

// A thumb or preview adds a suffix to the item id, so "X" becomes "X:thumb" or "X:preview"; other
// content uses the bare id. This keeps the names of one file's parts distinct.
std::string chunk_blob_name(std::string_view file_item_id, ContentPart kind) {
  std::string name(file_item_id);
  if (kind == ContentPart::kThumb)
    name += ":thumb";
  else if (kind == ContentPart::kPreview)
    name += ":preview";
  return name;
}

// For an item that is already open. The WholeBody temporary lives until summary_of returns, and
// the summary holds its own copies of the text.
ItemSummary item_summary_text(const Item& item, ApiKeyPrefixes prefixes) {
  return summary_of(item.id, item.type, item.updated_at, item.deleted, WholeBody(item.body),
                    prefixes);
}

// The members should be read with the names from item_summary_members for the same type; a member
// left out is summarised as absent.
ItemSummary item_summary_of_members(std::string id, ItemType type, std::int64_t updated_at,
                                    bool deleted, const JsonPlainMembers& members,
                                    ApiKeyPrefixes prefixes) {
  return summary_of(std::move(id), type, updated_at, deleted, ReadBody(members), prefixes);
}

// The span points into static arrays, so it stays valid after the call and the caller frees
// nothing.
std::span<const std::string_view> item_summary_members(ItemType type) {
  // Every name summary_of asks the body of that type for; a name added there belongs here too.
  static constexpr auto kApiKey = shown_with_all<2>({"name", "key"});
  static constexpr auto kSshKey = shown_with_all<3>({"name", "algorithm", "fingerprint"});
  static constexpr auto kGpgKey = shown_with_all<2>({"name", "fingerprint"});
  static constexpr auto kGitRepo = shown_with_all<2>({"name", "url"});
  static constexpr auto kAiSubscription = shown_with_all<2>({"name", "plan"});
  // Covers file_part as well as the title and subtitle; mime serves both the subtitle and the file
  // part.
  static constexpr auto kFile = shown_with_all<9>(
      {"filename", "mime", "size", "category", "sensitive", "width", "height", "thumb", "preview"});
  // Entries is needed for the account list and for the subtitle made from it.
  static constexpr auto kNote = shown_with_all<3>({"title", "format", "entries"});
  static constexpr auto kRepoSecret = shown_with_all<1>({"path"});
  static constexpr auto kGroup = shown_with_all<2>({"name", "kind"});
  switch (type) {
    case ItemType::kApiKey:
      return kApiKey;
    case ItemType::kSshKey:
      return kSshKey;
    case ItemType::kGpgKey:
      return kGpgKey;
    case ItemType::kGitRepo:
      return kGitRepo;
    case ItemType::kAiSubscription:
      return kAiSubscription;
    case ItemType::kFile:
      return kFile;
    case ItemType::kNote:
      return kNote;
    case ItemType::kRepoSecret:
      return kRepoSecret;
    case ItemType::kGroup:
      return kGroup;
  }
  // Reached only by a value outside the enum, which gets an empty list of names.
  return {};
}

void write_json(JsonWriter& w, const NoteAccount& account) {
  w.begin_object();
  json_field_string(w, "id", account.id);
  json_field_string(w, "title", account.title);
  json_field_string(w, "username", account.username);
  json_field_string(w, "host", account.host);
  w.end_object();
}

// The accounts array is written even when empty, so a reader can rely on the key being there.
void write_json(JsonWriter& w, const NoteSummary& note) {
  w.begin_object();
  json_field_string(w, "format", note.format);
  w.key("accounts");
  w.begin_array();
  for (const NoteAccount& account : note.accounts)
    write_json(w, account);
  w.end_array();
  w.end_object();
}

void write_json(JsonWriter& w, const FileSummary& file) {
  w.begin_object();
  json_field_string(w, "mime", file.mime);
  json_field_u64(w, "size", file.size);
  json_field_string(w, "category", file.category);
  json_field_bool(w, "sensitive", file.sensitive);
  json_field_opt_u64(w, "width", file.width);
  json_field_opt_u64(w, "height", file.height);
  json_field_bool(w, "has_thumb", file.has_thumb);
  json_field_bool(w, "has_preview", file.has_preview);
  w.end_object();
}

// The overload for a whole summary, called with an object's worth of output to add to the writer.
void write_json(JsonWriter& w, const ItemSummary& s) {
  w.begin_object();
  json_field_string(w, "id", s.id);
  json_field_string(w, "type", item_type_text(s.type));
  json_field_string(w, "title", s.title);
  json_field_string(w, "subtitle", s.subtitle);
  json_field_opt_string(w, "provider", s.provider);
  json_field_opt_string(w, "expires_at", s.expires_at);
  json_field_string_list(w, "tags", s.tags);
  json_field_opt_string(w, "group_id", s.group_id);
  // The file and note keys are left out altogether when the summary has no such part. Each key
  // must be followed at once by its value, here the nested object.
  if (s.file) {
    w.key("file");
    write_json(w, *s.file);
  }
  if (s.note) {
    w.key("note");
    write_json(w, *s.note);
  }
  json_field_i64(w, "updated_at", s.updated_at);
  json_field_bool(w, "deleted", s.deleted);
  w.end_object();
}

}  // namespace qm::core
