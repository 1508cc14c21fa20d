/*
 * Runs the commands that save, delete, move, reveal and copy entries of a password list note. Each
 * command passes a lambda to with_password_list for reading or with_password_list_mut for
 * changing, and the lambda works on the note's JSON body through the core password_list functions.
 * A new password is resolved before the list is opened, and a copied one goes to the clipboard
 * only after the reading call has returned. A false or empty answer from core is turned into a
 * not-found error here.
 */
#include "qm/app/notes/entry_commands.h"

#include <limits>

#include "qm/app/notes/password_list_access.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/vault/password_list.h"

namespace qm::app {
namespace {

CmdError entry_gone() {
  return {ErrorCode::kNotFound, std::string(kEntryGone)};
}

CmdError no_password() {
  return {ErrorCode::kNotFound, std::string(kEntryWithoutPassword)};
}

// Takes the entry by value so that its fields can be moved out; the caller's copy is spent
// afterwards.
core::EntryInput to_core(EntryInput entry) {
  return {std::move(entry.id), std::move(entry.title), std::move(entry.username),
          std::move(entry.url), std::move(entry.notes)};
}

}  // namespace

Result<std::string, CmdError> note_entry_save(AppState& state, VaultServices& services,
                                              std::string id, EntryInput entry,
                                              std::optional<NewPassword> password) {
  // The trimming serves this test only: a title of three spaces is refused, while an accepted
  // title goes on exactly as typed.
  if (trim_white_space(entry.title).empty())
    return CmdError{ErrorCode::kBadRequest, "名称不能为空"};
  // Stays empty when the caller sends no password, and then the password step after the upsert is
  // skipped.
  std::optional<SecretString> secret;
  if (password) {
    // Resolving here lets a failed generation return before the body has been touched.
    QM_TRY_ASSIGN(secret, resolve_new_password(*password));
  }
  const core::EntryInput input = to_core(std::move(entry));
  return with_password_list_mut(
      state, services.notifier, id,
      [&](nlohmann::json& body, std::int64_t now) -> Result<std::string, CmdError> {
        // The answer has two layers. A failed result is an internal error, while a good result
        // holding nothing means the entry is not in the list. Otherwise the string inside is the
        // entry's id, used for the password step and returned to the caller.
        auto saved = core::password_list_upsert_entry(body, input, now);
        if (!saved.ok())
          return CmdError{ErrorCode::kInternal, saved.error().message()};
        if (!*saved)
          return entry_gone();
        // Has to follow the upsert, because the password is stored under the id that the upsert
        // hands back.
        if (secret)
          core::password_list_set_password(body, **saved, secret->view(), now);
        return std::move(**saved);
      });
}

Result<Nothing, CmdError> note_entry_set_password(AppState& state, VaultServices& services,
                                                  std::string id, std::string entry_id,
                                                  NewPassword password) {
  // The secret is a local that the lambda borrows by reference, so it is ready before the list is
  // opened for change.
  QM_TRY_ASSIGN(const SecretString secret, resolve_new_password(password));
  return with_password_list_mut(
      state, services.notifier, id,
      [&](nlohmann::json& body, std::int64_t now) -> Result<Nothing, CmdError> {
        if (!core::password_list_set_password(body, entry_id, secret.view(), now))
          return entry_gone();
        return Nothing{};
      });
}

// Gives the ids of the entries that hold a password, so a caller can mark them without receiving
// any password text.
Result<std::vector<std::string>, CmdError> note_entry_flags(AppState& state, std::string id) {
  return with_password_list(
      state, id, [](const nlohmann::json& body) -> Result<std::vector<std::string>, CmdError> {
        return core::password_list_ids_with_password(body);
      });
}

Result<SecretText, CmdError> note_entry_reveal(AppState& state, std::string id,
                                               std::string entry_id) {
  return with_password_list(state, id,
                            [&](const nlohmann::json& body) -> Result<SecretText, CmdError> {
                              // Tested first to keep two errors apart: an unknown entry answers
                              // kEntryGone, a known one without a password answers
                              // kEntryWithoutPassword.
                              if (!core::password_list_entry_exists(body, entry_id))
                                return entry_gone();
                              auto password = core::password_list_password(body, entry_id);
                              if (!password)
                                return no_password();
                              return SecretText{std::move(*password)};
                            });
}

Result<Nothing, CmdError> note_entry_copy(AppState& state, VaultServices& services, std::string id,
                                          std::string entry_id) {
  // The password leaves the vault mutex before the settings mutex is taken for the delay.
  QM_TRY_ASSIGN(SecretString password,
                with_password_list(
                    state, id, [&](const nlohmann::json& body) -> Result<SecretString, CmdError> {
                      // No separate existence test is made here, so an empty lookup is answered
                      // with the no-password error whatever the cause.
                      auto found = core::password_list_password(body, entry_id);
                      if (!found)
                        return no_password();
                      return std::move(*found);
                    }));
  QM_TRY(copy_note_secret(state, services.clipboard, std::move(password)));
  return Nothing{};
}

Result<Nothing, CmdError> note_entry_delete(AppState& state, VaultServices& services,
                                            std::string id, std::string entry_id) {
  // The time argument is left unnamed because removing an entry records no time.
  return with_password_list_mut(
      state, services.notifier, id,
      [&](nlohmann::json& body, std::int64_t) -> Result<Nothing, CmdError> {
        if (!core::password_list_remove_entry(body, entry_id))
          return entry_gone();
        return Nothing{};
      });
}

// The position arrives as 64 bits and is capped, not wrapped. With a 32-bit size_t, 5000000000
// becomes 4294967295, where a bare cast would give 705032704 and move the entry to an unrelated
// place.
Result<Nothing, CmdError> note_entry_move(AppState& state, VaultServices& services, std::string id,
                                          std::string entry_id, std::uint64_t to) {
  // A position beyond what size_t holds is past the end all the same.
  const auto target = static_cast<std::size_t>(
      std::min<std::uint64_t>(to, std::numeric_limits<std::size_t>::max()));
  return with_password_list_mut(
      state, services.notifier, id,
      [&](nlohmann::json& body, std::int64_t) -> Result<Nothing, CmdError> {
        // The target is not compared with the list's length here; that is left to the core
        // function, and false is reported as a missing entry.
        if (!core::password_list_move_entry(body, entry_id, target))
          return entry_gone();
        return Nothing{};
      });
}

}  // namespace qm::app
