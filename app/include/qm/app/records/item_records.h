// app/records/item_records.h — the records with which the item and note commands answer: item
// summaries, an item with its body, note conversion previews and history entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_writer.h"
#include "qm/core/vault/item_summary.h"
#include "qm/core/vault/item_type.h"
#include "qm/core/vault/summary_list.h"

namespace qm::app {

// The item type and the list record are the vault's own; the commands answer with them as they
// are, so that one definition fixes their texts and JSON forms (core/vault/item_summary.h).
using core::FileSummary;
using core::ItemSummary;
using core::ItemType;
using core::NoteAccount;
using core::NoteSummary;
using core::SummaryList;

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
  // The guessed passwords are answered from a zeroing buffer.
  static constexpr bool kHoldsSecret = true;
  std::vector<ConvertPreviewEntry> entries;
  std::vector<std::string> skipped;
};

struct HistoryEntry {
  std::uint64_t index = 0;
  std::int64_t changed_at = 0;
};

void write_json(core::JsonWriter& w, const ItemView& r);
void write_json(core::JsonWriter& w, const ConvertPreviewEntry& r);
void write_json(core::JsonWriter& w, const ConvertPreview& r);
void write_json(core::JsonWriter& w, const HistoryEntry& r);

}  // namespace qm::app
