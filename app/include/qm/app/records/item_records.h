// app/records/item_records.h — the records with which the item and note commands answer: item
// summaries, an item with its body, note conversion previews and history entries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_writer.h"

namespace qm::app {

enum class ItemType : std::uint8_t {
  kApiKey,
  kSshKey,
  kGpgKey,
  kGitRepo,
  kAiSubscription,
  kFile,
  kNote,
  kRepoSecret,
  kGroup,
};
std::span<const std::string_view> wire_texts(ItemType);

// The "file" member of a file item's summary.
struct FileSummary {
  std::string mime;
  std::uint64_t size = 0;
  std::string category;
  bool sensitive = false;
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
  bool has_thumb = false;
  bool has_preview = false;
};

// One entry of a password list, as its note's summary lists it.
struct AccountSummary {
  std::string id;
  std::string title;
  std::string username;
  std::string host;
};

// The "note" member of a note's summary.
struct NoteSummary {
  std::string format;
  std::vector<AccountSummary> accounts;
};

// The list record of one item. "file" and "note" are left out of the text when absent.
struct ItemSummary {
  std::string id;
  ItemType type = ItemType::kApiKey;
  std::string title;
  std::string subtitle;
  std::optional<std::string> provider;
  std::optional<std::string> expires_at;
  std::vector<std::string> tags;
  std::optional<std::string> group_id;
  std::optional<FileSummary> file;
  std::optional<NoteSummary> note;
  std::int64_t updated_at = 0;
  bool deleted = false;
};

// One item with its body, secret members removed; the text holds the body's other members.
struct ItemView {
  std::string id;
  ItemType type = ItemType::kApiKey;
  nlohmann::json data;
  std::vector<std::string> secret_fields;
  std::int64_t updated_at = 0;
};

// One password-list entry a note conversion proposes; holds a password in clear.
struct ConvertPreviewEntry {
  std::string title;
  std::string username;
  std::string password;
  std::string url;
  std::string notes;
};

struct ConvertPreview {
  std::vector<ConvertPreviewEntry> entries;
  std::vector<std::string> skipped;
};

struct HistoryEntry {
  std::uint64_t index = 0;
  std::int64_t changed_at = 0;
};

void write_json(core::JsonWriter& w, const FileSummary& r);
void write_json(core::JsonWriter& w, const AccountSummary& r);
void write_json(core::JsonWriter& w, const NoteSummary& r);
void write_json(core::JsonWriter& w, const ItemSummary& r);
void write_json(core::JsonWriter& w, const ItemView& r);
void write_json(core::JsonWriter& w, const ConvertPreviewEntry& r);
void write_json(core::JsonWriter& w, const ConvertPreview& r);
void write_json(core::JsonWriter& w, const HistoryEntry& r);

}  // namespace qm::app
