/*
 * Answers the quota commands: the list of entries, refreshes, the known providers, the local tools
 * and suggestions for new entries. Listing joins vault entries with the live states kept by the
 * hub, which it first brings into line with the entries just read. Suggestions gather local logins
 * and stored API keys, leaving out credentials already linked to an entry. Refreshing is handed
 * over to quota_refresh_run.
 */
#include "qm/app/quota/quota_commands.h"

#include <algorithm>

#include "qm/app/quota/local_time.h"
#include "qm/app/quota/provider_catalogue.h"
#include "qm/app/quota/refresh_pass.h"
#include "qm/core/json/body_members.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

using quota::LocalSource;
using quota::QuotaEntry;

// The order here is also the order of rows in the tool list and of local logins among the
// suggestions.
constexpr std::array kLocalSources = {LocalSource::kClaudeCode, LocalSource::kCodex,
                                      LocalSource::kKimiCode};

// Merges what the user stored in the entry with what the last checks left in the state. It reads
// the vault only to label the credential's source.
QuotaEntryView entry_view(core::Vault& vault, const QuotaEntry& entry, const QuotaEntryState& state,
                          const quota::CivilDate& today) {
  QuotaEntryView v;
  v.id = entry.id;
  v.name = entry.name;
  v.provider = entry.provider;
  // Needs both a linked credential and a known kind; an entry with just one of them is not
  // automatic.
  v.automatic = entry.credential_ref && entry.kind;
  v.experimental = entry.kind == quota::QuotaProviderKind::kKimi;
  v.source = quota_entry_source(vault, entry);
  // A plan reported by the service wins over the one stored in the entry, which serves as the
  // fallback.
  v.plan = state.snapshot && state.snapshot->plan ? state.snapshot->plan : entry.plan;
  v.snapshot = state.snapshot;
  v.error = state.last_error;
  v.checking = state.checking;
  v.checked_at = state.checked_at;
  v.alert_threshold = entry.alert_threshold;
  v.low = state.low;
  // Both renewal fields stay unset when there is no next renewal. With today at 30 January and a
  // renewal on 2 February, renew_in_days is 3.
  if (const auto renewal = quota::quota_entry_next_renewal(entry, today)) {
    v.renew_on = quota::civil_date_format(*renewal);
    v.renew_in_days = days_between(today, *renewal);
  }
  v.monthly_price = entry.monthly_price;
  return v;
}

}  // namespace

Result<std::vector<QuotaEntryView>, CmdError> quota_list(QuotaServices& services) {
  // Read once, before the loop, so that all rows count their days from the same date even around
  // midnight.
  const quota::CivilDate today = local_today(services.clock.wall_ms());
  return services.state.with_vault(
      [&](core::Vault& vault) -> core::DbResult<std::vector<QuotaEntryView>> {
        QM_TRY_ASSIGN(const auto entries, quota_subscription_items(vault));
        // Must come before with_states, so the states read below match the entries just loaded
        // from the vault.
        services.hub.sync(vault, entries);
        // The views are copied out inside the callback, while the hub gives access to its states;
        // only finished views leave it.
        return services.hub.with_states([&](QuotaStates& states) {
          std::vector<QuotaEntryView> views;
          views.reserve(entries.size());
          for (const auto& entry : entries)
            views.push_back(entry_view(vault, entry, states[entry.id], today));
          return views;
        });
      });
}

Nothing quota_refresh(QuotaServices& services, std::vector<std::string> ids, bool interactive) {
  quota_refresh_run(services, std::move(ids), interactive);
  return {};
}

Nothing quota_refresh_stale(QuotaServices& services) {
  // Passing no list, unlike an empty one, leaves the choice of entries to the refresh run, and the
  // run is marked as not interactive.
  quota_refresh_run(services, std::nullopt, false);
  return {};
}

std::vector<QuotaProviderView> quota_providers(QuotaServices& services) {
  std::vector<QuotaProviderView> rows;
  for (const auto& row : kQuotaCatalogue) {
    QuotaProviderView view{
        std::string(quota::quota_provider_id(row.kind)), std::string(row.label),
        row.key_provider ? std::optional(std::string(*row.key_provider)) : std::nullopt,
        std::nullopt, row.experimental};
    // Only rows tied to a local tool get this part, which includes whether that tool currently has
    // a login.
    if (row.local) {
      view.local = QuotaProviderView::Local{
          quota::local_credential_ref(*row.local), std::string(quota::local_tool_name(*row.local)),
          std::string(quota::local_tool_command(*row.local)),
          quota::tool_has_login(*row.local, services.env, services.clock)};
    }
    rows.push_back(std::move(view));
  }
  return rows;
}

std::vector<quota::QuotaSourceState> quota_tools(QuotaServices& services) {
  std::vector<quota::QuotaSourceState> rows;
  for (const LocalSource source : kLocalSources)
    rows.push_back(quota::find_tool_cli(source, services.env, services.clock));
  return rows;
}

Result<std::vector<QuotaSuggestion>, CmdError> quota_suggestions(QuotaServices& services) {
  // The logins are looked up before the vault is entered, so that this work is not done inside the
  // vault callback.
  std::vector<LocalSource> logged_in;
  for (const LocalSource source : kLocalSources) {
    if (quota::tool_has_login(source, services.env, services.clock))
      logged_in.push_back(source);
  }
  return services.state.with_vault(
      [&](core::Vault& vault) -> core::DbResult<std::vector<QuotaSuggestion>> {
        QM_TRY_ASSIGN(const auto entries, quota_subscription_items(vault));
        // Holds local references and vault item ids alike, since both live in credential_ref;
        // is_used can therefore serve both loops below.
        std::vector<std::string> used;
        for (const auto& entry : entries) {
          if (entry.credential_ref)
            used.push_back(*entry.credential_ref);
        }
        const auto is_used = [&](std::string_view ref) {
          return std::find(used.begin(), used.end(), ref) != used.end();
        };

        std::vector<QuotaSuggestion> out;
        for (const LocalSource source : logged_in) {
          const std::string ref = quota::local_credential_ref(source);
          if (is_used(ref))
            continue;
          // Every tool with a login serves the service listed with it in the catalogue.
          const auto row =
              std::find_if(kQuotaCatalogue.begin(), kQuotaCatalogue.end(),
                           [&](const QuotaCatalogueRow& r) { return r.local == source; });
          // The found row is used without an end check, so each source in kLocalSources must have
          // a row in kQuotaCatalogue. Adding a source means adding its row as well.
          out.push_back({std::string(quota::quota_provider_id(row->kind)), ref,
                         std::string(row->label), local_login_label(source)});
        }
        QM_TRY_ASSIGN(const auto keys, core::vault_list_summaries(vault, core::ItemType::kApiKey));
        for (const auto& summary : keys) {
          if (is_used(summary.id))
            continue;
          // Provider and variant are read from the item's body, so the full item is loaded for
          // each unused key. One failed load ends the whole command with that error.
          QM_TRY_ASSIGN(const core::Item item, core::vault_get_item(vault, summary.id));
          const auto kind =
              quota_kind_for_api_key(core::body_trimmed_text(item.body, "provider").value_or(""),
                                     core::body_trimmed_text(item.body, "variant").value_or(""));
          // Keys for services without quota support are passed over silently; a key with no
          // provider is among them, as its empty text matches none.
          if (!kind)
            continue;
          out.push_back({std::string(quota::quota_provider_id(*kind)), summary.id,
                         std::string(quota_catalogue_row(*kind).label),
                         core::body_trimmed_text(item.body, "name").value_or("")});
        }
        // Local logins come first, followed by API keys in the order the vault lists them.
        return out;
      });
}

}  // namespace qm::app
