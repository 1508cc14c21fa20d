#include "qm/core/vault/item_summary.h"

#include "qm/core/json/body_members.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/core/vault/password_list.h"

namespace qm::core {
namespace {

using json = nlohmann::json;

constexpr std::string_view kMask = "\u2022\u2022\u2022\u2022";
constexpr std::size_t kMaskMinScalars = 12;
constexpr std::size_t kMaskTailScalars = 4;
// A shown prefix must leave at least this many characters of the key hidden.
constexpr std::size_t kMaskMinHidden = 8;

// The member when it is a string of at least one character, else absent.
std::optional<std::string> non_empty_member(const json& body, const char* name) {
  std::string value = body_text(body, name);
  if (value.empty())
    return std::nullopt;
  return value;
}

std::string_view longest_prefix(std::string_view key, ApiKeyPrefixes prefixes) {
  std::string_view best;
  for (const std::string& prefix : prefixes)
    if (prefix.size() > best.size() && key.starts_with(prefix))
      best = prefix;
  if (best.empty() && key.starts_with("sk-"))
    best = key.substr(0, 3);
  return best;
}

std::string ssh_subtitle(const json& body) {
  const std::string algorithm = body_text(body, "algorithm");
  const std::string fingerprint = body_text(body, "fingerprint");
  if (algorithm.empty())
    return fingerprint;
  if (fingerprint.empty())
    return algorithm;
  return algorithm + " \u00b7 " + fingerprint;
}

FileSummary file_part(const json& body) {
  FileSummary file;
  file.mime = body_text(body, "mime");
  file.size = body_unsigned(body, "size").value_or(0);
  file.category = non_empty_member(body, "category").value_or("other");
  const json* sensitive = body_member(body, "sensitive");
  file.sensitive = sensitive && sensitive->is_boolean() && sensitive->get<bool>();
  file.width = body_unsigned(body, "width");
  file.height = body_unsigned(body, "height");
  file.has_thumb = body_has_object(body, "thumb");
  file.has_preview = body_has_object(body, "preview");
  return file;
}

NoteSummary note_part(const json& body) {
  NoteSummary note;
  note.format = non_empty_member(body, "format").value_or("plain");
  const json* entries = body_member(body, "entries");
  if (note.format == "password_list" && entries && entries->is_array())
    note.accounts = password_list_accounts(*entries);
  return note;
}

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

}  // namespace

std::string mask_api_key(std::string_view key, ApiKeyPrefixes prefixes) {
  const std::size_t scalars = count_scalars(key);
  if (scalars < kMaskMinScalars)
    return std::string(kMask);
  std::string_view prefix = longest_prefix(key, prefixes);
  if (scalars < count_scalars(prefix) + kMaskTailScalars + kMaskMinHidden)
    prefix = {};
  return std::string(prefix) + std::string(kMask) + std::string(utf8_suffix(key, kMaskTailScalars));
}

std::string chunk_blob_name(std::string_view file_item_id, ContentPart kind) {
  std::string name(file_item_id);
  if (kind == ContentPart::kThumb)
    name += ":thumb";
  else if (kind == ContentPart::kPreview)
    name += ":preview";
  return name;
}

ItemSummary item_summary_text(const Item& item, ApiKeyPrefixes prefixes) {
  const json& body = item.body;
  ItemSummary s;
  s.id = item.id;
  s.type = item.type;
  s.updated_at = item.updated_at;
  s.deleted = item.deleted;
  s.title = body_text(body, title_member(item.type));
  switch (item.type) {
    case ItemType::kApiKey: {
      std::string key = body_text(body, "key");
      s.subtitle = mask_api_key(key, prefixes);
      secure_zero(key.data(), key.size());
      break;
    }
    case ItemType::kSshKey:
      s.subtitle = ssh_subtitle(body);
      break;
    case ItemType::kGpgKey:
      s.subtitle = body_text(body, "fingerprint");
      break;
    case ItemType::kGitRepo:
      s.subtitle = body_text(body, "url");
      break;
    case ItemType::kAiSubscription:
      s.subtitle = body_text(body, "plan");
      break;
    case ItemType::kFile:
      s.subtitle = body_text(body, "mime");
      s.file = file_part(body);
      break;
    case ItemType::kNote:
      s.note = note_part(body);
      s.subtitle = password_list_summary_text(s.note->accounts);
      break;
    case ItemType::kRepoSecret:
      break;
    case ItemType::kGroup:
      s.subtitle = body_text(body, "kind");
      break;
  }
  s.provider = non_empty_member(body, "provider");
  s.expires_at = non_empty_member(body, "expires_at");
  s.group_id = non_empty_member(body, "group_id");
  if (const json* tags = body_member(body, "tags"); tags && tags->is_array())
    for (const json& tag : *tags)
      if (tag.is_string())
        s.tags.push_back(tag.get<std::string>());
  return s;
}

std::span<const std::string_view> item_summary_members() {
  // Every name the readers above ask the body for; a name added there belongs here too.
  static constexpr std::string_view kMembers[] = {
      "algorithm", "category", "entries", "expires_at", "filename", "fingerprint",
      "format",    "group_id", "height",  "key",        "kind",     "mime",
      "name",      "path",     "plan",    "preview",    "provider", "sensitive",
      "size",      "tags",     "thumb",   "title",      "url",      "width",
  };
  return kMembers;
}

void write_json(JsonWriter& w, const NoteAccount& account) {
  w.begin_object();
  json_field_string(w, "id", account.id);
  json_field_string(w, "title", account.title);
  json_field_string(w, "username", account.username);
  json_field_string(w, "host", account.host);
  w.end_object();
}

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
