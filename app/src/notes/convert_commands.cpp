/*
 * Turns a note into a password list in two steps. The preview guesses entries from the note text
 * and changes nothing; the conversion then stores the rows it is handed, without guessing again,
 * so edits made in between count. Rows without usable content are dropped first, and the passwords
 * in both sets of rows are wiped at the end.
 */
#include "qm/app/notes/convert_commands.h"

#include "qm/app/notes/password_list_access.h"
#include "qm/core/util/secure_memory.h"
#include "qm/core/util/secure_text.h"
#include "qm/core/util/text.h"
#include "qm/core/vault/note_convert.h"

namespace qm::app {
namespace {

constexpr std::string_view kUnnamed = "未命名";

// The view points into the body and must not outlive it. A missing or non-string text gives an
// empty view rather than an error.
std::string_view note_text(const nlohmann::json& body) {
  const auto text = body.find("body");
  if (text == body.end() || !text->is_string())
    return {};
  return text->get_ref<const std::string&>();
}

// Falls back from the row's title to the host of its url, then the username, then kUnnamed. A row
// with a blank title, no url and the username "amy" is titled "amy"; with a blank username as well
// it gets the fixed name. A title that has text is returned untrimmed.
std::string row_title(const ConvertRow& row) {
  if (!trim_white_space(row.title).empty())
    return row.title;
  std::string title = core::url_host(row.url);
  if (title.empty())
    title = row.username;
  if (trim_white_space(title).empty())
    title = kUnnamed;
  return title;
}

// The confirmed rows hold passwords in clear; they are wiped once the entries are made.
void wipe_rows(std::vector<core::ConvertRow>& rows) {
  for (core::ConvertRow& row : rows)
    if (row.password)
      secure_zero_text(*row.password);
}

}  // namespace

Result<ConvertPreview, CmdError> note_convert_preview(AppState& state, std::string id) {
  return with_password_list(
      state, id, [](const nlohmann::json& body) -> Result<ConvertPreview, CmdError> {
        core::ConvertResult guessed = core::note_convert_rows(note_text(body));
        ConvertPreview preview;
        for (const core::ConvertEntry& e : guessed.entries)
          preview.entries.push_back({e.title, e.username, e.password, e.url, e.notes});
        preview.skipped = std::move(guessed.skipped);
        return preview;
      });
}

std::vector<core::ConvertRow> note_convert_collect_rows(std::span<const ConvertRow> rows) {
  std::vector<core::ConvertRow> kept;
  for (const ConvertRow& row : rows) {
    // A row with only a url or notes is dropped. The password is tested without trimming, since
    // white space can be a real password: two spaces there are enough to keep the row.
    const bool usable = !trim_white_space(row.title).empty() ||
                        !trim_white_space(row.username).empty() || !row.password.empty();
    if (!usable)
      continue;
    kept.push_back({row.id, row_title(row), row.username, row.password, row.url, row.notes});
  }
  return kept;
}

Result<std::uint64_t, CmdError> note_convert(AppState& state, VaultServices& services,
                                             std::string id, std::vector<ConvertRow> rows) {
  std::vector<core::ConvertRow> kept = note_convert_collect_rows(rows);
  // The result is held instead of being returned at once, so the wiping below also runs when the
  // conversion fails. The notifier goes along with the call; nothing is announced from this
  // function itself.
  auto converted = with_password_list_mut(
      state, services.notifier, id,
      [&](nlohmann::json& body, std::int64_t now) -> Result<std::uint64_t, CmdError> {
        auto added = core::password_list_from_note(body, kept, now);
        if (!added.ok())
          return CmdError{ErrorCode::kInternal, added.error().message()};
        return static_cast<std::uint64_t>(*added);
      });
  // The collected rows hold copies of the passwords, so both sets need wiping. The second loop
  // also covers rows that the filter dropped.
  wipe_rows(kept);
  for (ConvertRow& row : rows)
    secure_zero_text(row.password);
  return converted;
}

}  // namespace qm::app
