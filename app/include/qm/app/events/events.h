// app/events/events.h — the catalogue of events the back end sends to the windows: each event's
// name, its target and the form of its payload. Senders use these functions, never bare names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/events/event_sink.h"
#include "qm/core/json/json_fields.h"

namespace qm::app {

// The name of every event the functions below send, each once, in no particular order; the
// interface's event map is checked against it.
std::vector<std::string_view> event_names();

// Window labels that events can be aimed at.
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kPanelWindow = "panel";
inline constexpr std::string_view kConfirmWindow = "confirm";
inline constexpr std::string_view kPreviewWindow = "preview";
inline constexpr std::string_view kWebAppWindow = "webapp";

// The events whose payload is null; each names what changed, so that views read it again.
enum class ChangeEvent : std::uint8_t {
  kVaultChanged,
  kItemsChanged,
  kAgentChanged,
  kSecretsChanged,
  kReposChanged,
  kFilesChanged,
  kQuotaChanged,
  kWebAppsChanged,
  kShortcutsChanged,
};

// The event name of a change event ("vault-changed", ...).
std::string_view change_event_name(ChangeEvent event);

// Sends a change event, payload null, to every window.
void emit_change(EventSink& sink, ChangeEvent event);

// "file-verified" with the payload true, to every window.
void emit_file_verified(EventSink& sink);
// "file-download-progress" {"done","item_id","total"}, to every window.
void emit_file_download_progress(EventSink& sink, std::uint64_t done, std::string_view item_id,
                                 std::uint64_t total);
// "webapp-active": the id of the web app now shown, or null when none is; to every window.
void emit_webapp_active(EventSink& sink, const std::optional<std::string>& webapp_id);
// "webapp-url" {"id","url"}, to the web-app window.
void emit_webapp_url(EventSink& sink, std::string_view webapp_id, std::string_view url);
// "panel-shown", null, to the quick panel.
void emit_panel_shown(EventSink& sink);
// "agent-confirm", null: to every window when the confirmation queue changed, or to the
// confirmation window alone when that window was opened or brought forward.
enum class ConfirmEventTarget : std::uint8_t { kAllWindows, kConfirmWindow };
void emit_agent_confirm(EventSink& sink, ConfirmEventTarget target);
// "agent-unlock": the requesting client's description, or null when the prompt was closed; to
// the main window.
void emit_agent_unlock(EventSink& sink, const std::optional<std::string>& client);
// "preview-open" {"id"}, to the preview window.
void emit_preview_open(EventSink& sink, std::string_view item_id);
// "files-add", null, to the main window.
void emit_files_add(EventSink& sink);
// "keyring-waiting": true while a call to the system's credential store runs, false once none
// does; to the main window.
void emit_keyring_waiting(EventSink& sink, bool waiting);

// The pages the main window can be asked to show.
enum class NavigatePage : std::uint8_t { kQuota, kAbout, kWebApps, kRepos, kSettings };
// "navigate" with the page's name, to the main window.
void emit_navigate(EventSink& sink, NavigatePage page);

// The events whose payload is a record of the sending subsystem, sent to every window.
enum class RecordEvent : std::uint8_t {
  kFilesTransfer,       // TransferStatus
  kFileImportProgress,  // ImportProgress
  kRepoBatch,           // the batch payload of the repositories
  kRepoProgress,        // the progress payload of one repository
  kSyncStatus,          // SyncStatus
  kUpdateChanged,       // UpdateStatus
};
std::string_view record_event_name(RecordEvent event);

// Sends a record event; Record is any type with a write_json that cannot fail.
template <class Record>
void emit_record(EventSink& sink, RecordEvent event, const Record& record) {
  static_assert(!core::kJsonWriteCanFail<Record>, "event payloads hold no paths");
  core::JsonWriter w;
  write_json(w, record);
  sink.emit(record_event_name(event), w.take(), std::nullopt);
}

}  // namespace qm::app
