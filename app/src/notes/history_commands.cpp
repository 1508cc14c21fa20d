/*
 * Lists, reveals, copies and restores the earlier passwords of an entry in a password list note.
 * Reveal and copy share old_password, which turns a 64-bit index into a position and fetches the
 * value, while restore checks the index itself and changes the body through
 * with_password_list_mut. An unusable index and a missing value give the same not-found error, so
 * callers have one case to handle.
 */
#include "qm/app/notes/history_commands.h"

#include <limits>
#include <optional>

#include "qm/app/notes/password_list_access.h"
#include "qm/core/vault/password_list.h"

namespace qm::app {
namespace {

CmdError old_password_gone() {
  return {ErrorCode::kNotFound, std::string(kOldPasswordGone)};
}

// An index no history can reach (beyond size_t) names no old password.
std::optional<std::size_t> history_index(std::uint64_t index) {
  // With a 32-bit size_t a bare cast would turn 4294967296 into 0 and pick a different old
  // password. With a 64-bit size_t the test is never true.
  if (index > std::numeric_limits<std::size_t>::max())
    return std::nullopt;
  return static_cast<std::size_t>(index);
}

// Works on a body that the caller already has open, so it can run inside any with_password_list
// lambda. The value is moved out to the caller.
Result<SecretString, CmdError> old_password(const nlohmann::json& body, std::string_view entry_id,
                                            std::uint64_t index) {
  const auto position = history_index(index);
  if (!position)
    return old_password_gone();
  auto value = core::password_list_history_value(body, entry_id, *position);
  if (!value)
    return old_password_gone();
  return std::move(*value);
}

}  // namespace

Result<std::vector<HistoryEntry>, CmdError> note_history_list(AppState& state, std::string id,
                                                              std::string entry_id) {
  return with_password_list(
      state, id, [&](const nlohmann::json& body) -> Result<std::vector<HistoryEntry>, CmdError> {
        std::vector<HistoryEntry> list;
        // Only the index and the time of change are passed on, so listing carries no password. The
        // index is what the reveal, copy and restore commands take to name an old password.
        for (const core::HistoryEntry& e : core::password_list_history(body, entry_id))
          list.push_back({static_cast<std::uint64_t>(e.index), e.changed_at});
        return list;
      });
}

Result<SecretText, CmdError> note_history_reveal(AppState& state, std::string id,
                                                 std::string entry_id, std::uint64_t index) {
  return with_password_list(
      state, id, [&](const nlohmann::json& body) -> Result<SecretText, CmdError> {
        QM_TRY_ASSIGN(SecretString value, old_password(body, entry_id, index));
        return SecretText{std::move(value)};
      });
}

Result<Nothing, CmdError> note_history_copy(AppState& state, VaultServices& services,
                                            std::string id, std::string entry_id,
                                            std::uint64_t index) {
  // The secret is carried out of the reading call as its result, so the clipboard step below runs
  // once that call has ended.
  QM_TRY_ASSIGN(SecretString value, with_password_list(state, id, [&](const nlohmann::json& body) {
                  return old_password(body, entry_id, index);
                }));
  QM_TRY(copy_note_secret(state, services.clipboard, std::move(value)));
  return Nothing{};
}

Result<Nothing, CmdError> note_history_restore(AppState& state, VaultServices& services,
                                               std::string id, std::string entry_id,
                                               std::uint64_t index) {
  return with_password_list_mut(
      state, services.notifier, id,
      [&](nlohmann::json& body, std::int64_t now) -> Result<Nothing, CmdError> {
        // An empty position stops the condition below at its first test, so it is never
        // dereferenced.
        const auto position = history_index(index);
        // A false result may leave the body half changed; returning an error drops it unsaved.
        if (!position || !core::password_list_restore_password(body, entry_id, *position, now))
          return old_password_gone();
        return Nothing{};
      });
}

}  // namespace qm::app
