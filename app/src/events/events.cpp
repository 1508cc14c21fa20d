/*
 * Defines the names of the events and sends each one to an EventSink with a JSON payload and an
 * optional target window. Events without data of their own go through emit_change or a small
 * function that sends null, and the others build their payload with a JsonWriter first. Enum
 * values index the name tables directly, so each table must keep the order of its enum.
 * RecordEvent has only its names here, with no function that sends it.
 */
#include "qm/app/events/events.h"
#include "qm/core/json/json_fields.h"

#include <array>
#include <vector>

namespace qm::app {
namespace {

// Indexed by ChangeEvent. With the size fixed at 9, a tenth name fails to compile, but a dropped
// one would leave an empty name at the end.
constexpr std::array<std::string_view, 9> kChangeNames = {
    "vault-changed", "items-changed", "agent-changed",   "secrets-changed",   "repos-changed",
    "files-changed", "quota-changed", "webapps-changed", "shortcuts-changed",
};

// Indexed by RecordEvent, under the same rule of order.
constexpr std::array<std::string_view, 6> kRecordNames = {
    "files-transfer", "file-import-progress", "repo-batch",
    "repo-progress",  "sync-status",          "update-changed",
};

// The events sent by one function each below.
constexpr std::string_view kFileVerified = "file-verified";
constexpr std::string_view kFileDownloadProgress = "file-download-progress";
constexpr std::string_view kWebAppActive = "webapp-active";
constexpr std::string_view kWebAppUrl = "webapp-url";
constexpr std::string_view kPanelShown = "panel-shown";
constexpr std::string_view kAgentConfirm = "agent-confirm";
constexpr std::string_view kAgentUnlock = "agent-unlock";
constexpr std::string_view kPreviewOpen = "preview-open";
constexpr std::string_view kFilesAdd = "files-add";
constexpr std::string_view kKeyringWaiting = "keyring-waiting";
constexpr std::string_view kNavigate = "navigate";

// Read only by event_names: a new constant above must be added here too, or its event is sent but
// not listed.
constexpr std::array<std::string_view, 11> kSingleNames = {
    kFileVerified, kFileDownloadProgress, kWebAppActive, kWebAppUrl,
    kPanelShown,   kAgentConfirm,         kAgentUnlock,  kPreviewOpen,
    kFilesAdd,     kKeyringWaiting,       kNavigate,
};

// Indexed by NavigatePage in emit_navigate, so the order must match that enum.
constexpr std::array<std::string_view, 5> kPages = {"quota", "about", "webapps", "repos",
                                                    "settings"};

constexpr std::string_view kNull = "null";

// The result is JSON text, not the bare string: a value of abc becomes "abc" with its quotes,
// since a sink takes its payload as finished JSON.
std::string text_or_null(const std::optional<std::string>& text) {
  core::JsonWriter w;
  core::write_json(w, text);
  return w.take();
}

}  // namespace

std::string_view change_event_name(ChangeEvent event) {
  return kChangeNames[static_cast<std::size_t>(event)];
}

std::string_view record_event_name(RecordEvent event) {
  return kRecordNames[static_cast<std::size_t>(event)];
}

// Lists 26 names: 9 changes, 6 records and 11 single events. The views point at constants, so they
// stay valid after the vector is gone.
std::vector<std::string_view> event_names() {
  std::vector<std::string_view> names(kChangeNames.begin(), kChangeNames.end());
  names.insert(names.end(), kRecordNames.begin(), kRecordNames.end());
  names.insert(names.end(), kSingleNames.begin(), kSingleNames.end());
  return names;
}

void emit_change(EventSink& sink, ChangeEvent event) {
  // A change event says only that something changed; its payload is null, so a listener has to
  // fetch the new state itself.
  sink.emit(change_event_name(event), std::string(kNull), std::nullopt);
}

void emit_file_verified(EventSink& sink) {
  sink.emit(kFileVerified, "true", std::nullopt);
}

void emit_file_download_progress(EventSink& sink, std::uint64_t done, std::string_view item_id,
                                 std::uint64_t total) {
  // Built as a map: members in ascending order of their names.
  core::JsonWriter w;
  w.begin_object();
  core::json_field_u64(w, "done", done);
  core::json_field_string(w, "item_id", item_id);
  core::json_field_u64(w, "total", total);
  w.end_object();
  sink.emit(kFileDownloadProgress, w.take(), std::nullopt);
}

void emit_webapp_active(EventSink& sink, const std::optional<std::string>& webapp_id) {
  // An empty optional is sent as null, which a listener can tell from an empty id, sent as "".
  sink.emit(kWebAppActive, text_or_null(webapp_id), std::nullopt);
}

void emit_webapp_url(EventSink& sink, std::string_view webapp_id, std::string_view url) {
  core::JsonWriter w;
  w.begin_object();
  core::json_field_string(w, "id", webapp_id);
  core::json_field_string(w, "url", url);
  w.end_object();
  // Aimed at the web app window alone, unlike webapp-active above, which names no target.
  sink.emit(kWebAppUrl, w.take(), kWebAppWindow);
}

void emit_panel_shown(EventSink& sink) {
  sink.emit(kPanelShown, std::string(kNull), kPanelWindow);
}

void emit_agent_confirm(EventSink& sink, ConfirmEventTarget target) {
  // Only kConfirmWindow gives a label; any other target sends the event with none.
  sink.emit(
      kAgentConfirm, std::string(kNull),
      target == ConfirmEventTarget::kConfirmWindow ? std::optional(kConfirmWindow) : std::nullopt);
}

void emit_agent_unlock(EventSink& sink, const std::optional<std::string>& client) {
  // The client may be unknown, in which case the payload is null and the event is still sent.
  sink.emit(kAgentUnlock, text_or_null(client), kMainWindow);
}

void emit_preview_open(EventSink& sink, std::string_view item_id) {
  core::JsonWriter w;
  w.begin_object();
  core::json_field_string(w, "id", item_id);
  w.end_object();
  sink.emit(kPreviewOpen, w.take(), kPreviewWindow);
}

void emit_files_add(EventSink& sink) {
  sink.emit(kFilesAdd, std::string(kNull), kMainWindow);
}

void emit_keyring_waiting(EventSink& sink, bool waiting) {
  // Both words are valid JSON as they stand, so no writer is needed.
  sink.emit(kKeyringWaiting, waiting ? "true" : "false", kMainWindow);
}

void emit_navigate(EventSink& sink, NavigatePage page) {
  core::JsonWriter w;
  // Goes through the writer because the payload must be a quoted JSON string: the first page is
  // sent as "quota", quotes included.
  w.string(kPages[static_cast<std::size_t>(page)]);
  sink.emit(kNavigate, w.take(), kMainWindow);
}

}  // namespace qm::app
