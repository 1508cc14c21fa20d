/*
 * Sends events through the emit functions into a recording sink, then compares the recorded name,
 * JSON payload and target window. The payload is compared as text, so key order and escaping count
 * as well as values. A target of nullopt means the event goes to all windows. The second test
 * covers names of change and record events that the first does not send.
 */
#include "qm/app/events/events.h"

#include <gtest/gtest.h>

namespace qm::app {
namespace {

struct ImportProgressLike {
  std::uint64_t index;
  std::uint64_t total;
  std::string name;
};
// Stands in for a real progress record: emit_record takes the payload from this overload, and the
// order of the calls here is the key order in the expected text.
void write_json(core::JsonWriter& w, const ImportProgressLike& p) {
  w.begin_object();
  core::json_field_u64(w, "index", p.index);
  core::json_field_u64(w, "total", p.total);
  core::json_field_string(w, "name", p.name);
  w.end_object();
}

TEST(EventsTest, EachEventHasItsNamePayloadAndTarget) {
  RecordingEventSink sink;
  const auto all = std::nullopt;
  emit_change(sink, ChangeEvent::kItemsChanged);
  emit_change(sink, ChangeEvent::kAgentChanged);
  emit_file_verified(sink);
  emit_file_download_progress(sink, 5, "f1", 9);
  // Without an active web app the payload is a JSON null, not a missing event, so both calls leave
  // a record.
  emit_webapp_active(sink, std::nullopt);
  emit_webapp_active(sink, "w1");
  emit_webapp_url(sink, "w1", "https://a/\"b\"");
  emit_panel_shown(sink);
  // One event name with two targets: the argument changes where it goes, not what it says.
  emit_agent_confirm(sink, ConfirmEventTarget::kAllWindows);
  emit_agent_confirm(sink, ConfirmEventTarget::kConfirmWindow);
  // With no requester to name, the payload is null while the target stays the main window.
  emit_agent_unlock(sink, std::nullopt);
  emit_preview_open(sink, "f2");
  emit_files_add(sink);
  emit_navigate(sink, NavigatePage::kRepos);
  emit_record(sink, RecordEvent::kFileImportProgress, ImportProgressLike{0, 2, "a.png"});
  // Listed in the order of the calls above, since the vectors are compared element by element.
  const std::vector<RecordedEvent> expected = {
      {"items-changed", "null", all},
      {"agent-changed", "null", all},
      {"file-verified", "true", all},
      {"file-download-progress", R"({"done":5,"item_id":"f1","total":9})", all},
      {"webapp-active", "null", all},
      {"webapp-active", R"("w1")", all},
      {"webapp-url", R"({"id":"w1","url":"https://a/\"b\""})", "webapp"},
      {"panel-shown", "null", "panel"},
      {"agent-confirm", "null", all},
      {"agent-confirm", "null", "confirm"},
      {"agent-unlock", "null", "main"},
      {"preview-open", R"({"id":"f2"})", "preview"},
      {"files-add", "null", "main"},
      {"navigate", R"("repos")", "main"},
      {"file-import-progress", R"({"index":0,"total":2,"name":"a.png"})", all},
  };
  EXPECT_EQ(sink.take(), expected);
  // The first take emptied the sink, so a test can check one step at a time.
  EXPECT_TRUE(sink.take().empty());
}

TEST(EventsTest, NamesOfChangeAndRecordEvents) {
  const std::pair<ChangeEvent, const char*> kChanges[] = {
      {ChangeEvent::kVaultChanged, "vault-changed"},
      {ChangeEvent::kSecretsChanged, "secrets-changed"},
      {ChangeEvent::kReposChanged, "repos-changed"},
      {ChangeEvent::kFilesChanged, "files-changed"},
      {ChangeEvent::kQuotaChanged, "quota-changed"},
      {ChangeEvent::kWebAppsChanged, "webapps-changed"},
      {ChangeEvent::kShortcutsChanged, "shortcuts-changed"},
  };
  for (const auto& [event, name] : kChanges)
    EXPECT_EQ(change_event_name(event), name);
  EXPECT_EQ(record_event_name(RecordEvent::kFilesTransfer), "files-transfer");
  EXPECT_EQ(record_event_name(RecordEvent::kRepoBatch), "repo-batch");
  EXPECT_EQ(record_event_name(RecordEvent::kRepoProgress), "repo-progress");
  EXPECT_EQ(record_event_name(RecordEvent::kSyncStatus), "sync-status");
  EXPECT_EQ(record_event_name(RecordEvent::kUpdateChanged), "update-changed");
}

}  // namespace
}  // namespace qm::app
