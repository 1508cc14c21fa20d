// core/vault/item_summary.h — the list record of an item, derived from its decrypted body, with
// its JSON form; the masking of API keys; the names of file chunk blobs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/json/json_members_parse.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/vault/item.h"
#include "qm/core/vault/item_type.h"

namespace qm::core {

struct FileSummary {
  std::string mime;
  std::uint64_t size = 0;
  std::string category;
  bool sensitive = false;
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
  bool has_thumb = false;
  bool has_preview = false;

  friend bool operator==(const FileSummary&, const FileSummary&) = default;
};

// One account of a password list as summaries and search show it.
struct NoteAccount {
  std::string id;
  std::string title;
  std::string username;
  std::string host;

  friend bool operator==(const NoteAccount&, const NoteAccount&) = default;
};

struct NoteSummary {
  std::string format;
  std::vector<NoteAccount> accounts;

  friend bool operator==(const NoteSummary&, const NoteSummary&) = default;
};

// What lists show of an item. Never carries a secret field; an API key only masked.
struct ItemSummary {
  std::string id;
  ItemType type = ItemType::kNote;
  std::string title;
  std::string subtitle;
  std::optional<std::string> provider;
  std::optional<std::string> expires_at;
  std::vector<std::string> tags;
  std::optional<std::string> group_id;
  std::optional<FileSummary> file;  // exactly for file items
  std::optional<NoteSummary> note;  // exactly for notes
  std::int64_t updated_at = 0;
  bool deleted = false;

  friend bool operator==(const ItemSummary&, const ItemSummary&) = default;
};

// A summary as the vault's index holds it and its listings hand it out: never changed once made,
// so a listing keeps it after the vault's lock is released while the index moves on.
using SharedSummary = std::shared_ptr<const ItemSummary>;

// The key prefixes of the API-key provider table in the order the mask reads them: row by row
// in table order, each row's own prefixes before those of its variants in variant order. The
// table belongs to the API-key subsystem, which hands this list to the vault; an empty list
// leaves only the built-in "sk-" rule.
using ApiKeyPrefixes = std::span<const std::string>;

// Builds the summary of an item. Cannot fail: missing or mistyped members give empty or default
// values, and a body that is not an object reads as one without members.
ItemSummary item_summary_text(const Item& item, ApiKeyPrefixes prefixes = {});

// The top-level body members item_summary_text reads for an item of the type: a body cut down
// to these gives the same summary as the whole body.
std::span<const std::string_view> item_summary_members(ItemType type);

// The summary item_summary_text gives for a body, from the quick reading of that body's
// members named by item_summary_members(type) (json_read_members), without a whole value of it.
ItemSummary item_summary_of_members(std::string id, ItemType type, std::int64_t updated_at,
                                    bool deleted, const JsonPlainMembers& members,
                                    ApiKeyPrefixes prefixes = {});

// The masked form of an API key: "••••" for keys under 12 characters; otherwise the longest
// matching provider prefix (or "sk-"), "••••" and the key's last four characters. The prefix is
// shown only while at least 8 characters of the key stay hidden, so a key barely longer than its
// prefix is never shown nearly whole.
std::string mask_api_key(std::string_view key, ApiKeyPrefixes prefixes = {});

// Which content of a file item a blob holds: the file itself, its thumbnail or its preview.
enum class ContentPart : std::uint8_t { kFile, kThumb, kPreview };

// The owner text that a chunk's associated data binds: the file item id for content, the id and
// ":thumb" for the thumbnail, the id and ":preview" for the preview.
std::string chunk_blob_name(std::string_view file_item_id, ContentPart kind);

// The JSON forms, members in declaration order: absent provider, expires_at, group_id, width
// and height as null; an absent file or note part left out.
void write_json(JsonWriter& w, const ItemSummary& summary);
void write_json(JsonWriter& w, const FileSummary& file);
void write_json(JsonWriter& w, const NoteSummary& note);
void write_json(JsonWriter& w, const NoteAccount& account);

}  // namespace qm::core
