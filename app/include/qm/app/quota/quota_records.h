// app/quota/quota_records.h — the records the quota commands answer with: an entry with its live
// state, a readable service of the catalogue, and an entry that could be added with one click.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/app/quota/credential_resolve.h"
#include "qm/core/json/json_writer.h"
#include "qm/quota/quota_error.h"
#include "qm/quota/records.h"

namespace qm::app {

// One row of quota_list.
struct QuotaEntryView {
  std::string id;
  std::string name;
  std::string provider;
  bool automatic = false;  // "auto": read by the monitor
  bool experimental = false;
  std::optional<QuotaEntrySource> source;
  std::optional<std::string> plan;
  std::optional<quota::Snapshot> snapshot;
  std::optional<quota::QuotaError> error;
  bool checking = false;
  std::optional<std::int64_t> checked_at;
  double alert_threshold = 0;
  bool low = false;
  std::optional<std::string> renew_on;
  std::optional<std::int64_t> renew_in_days;
  std::optional<std::string> monthly_price;
};

// Whether a failure may pass without the user doing anything: expired, authorization and
// network always, upstream with 429 or 5xx.
bool quota_error_transient(const quota::QuotaError& error);

// One row of quota_providers.
struct QuotaProviderView {
  std::string id;
  std::string label;
  std::optional<std::string> key_provider;
  struct Local {
    std::string credential_ref;
    std::string label;
    std::string command;
    bool detected = false;
  };
  std::optional<Local> local;
  bool experimental = false;
};

// One row of quota_suggestions.
struct QuotaSuggestion {
  std::string provider;
  std::string credential_ref;
  std::string name;
  std::string source;
  friend bool operator==(const QuotaSuggestion&, const QuotaSuggestion&) = default;
};

void write_json(core::JsonWriter& w, const QuotaEntryView& view);
void write_json(core::JsonWriter& w, const QuotaProviderView& provider);
void write_json(core::JsonWriter& w, const QuotaSuggestion& suggestion);

}  // namespace qm::app
