/*
 * Reads a file item into the view shown to the user and applies edits to its metadata. Both
 * commands load through load_file_item, which lets only file items pass. An update copies the
 * body, patches the copy, writes it back in the same vault call and then notifies. The view is
 * lenient with odd bodies and fills in defaults, while a patch with a bad name or category is
 * refused.
 */
#include "qm/app/files/file_item_commands.h"

#include <limits>

#include "qm/app/files/file_paths.h"
#include "qm/app/state/vault_errors.h"
#include "qm/core/json/body_members.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/core/vault/file_rows.h"
#include "qm/core/vault/item_store.h"
#include "qm/media/file_kind.h"

namespace qm::app {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxFileNameScalars = 255;
constexpr std::size_t kMaxTags = 50;

// The JSON library keeps signed and unsigned integers apart, and is_number_integer is true for
// both, hence the two branches. An unsigned 9223372036854775808 is one above the signed maximum
// and gives 0, as does a missing or non-integer value.
std::int64_t imported_at_of(const json& body) {
  const json* v = core::body_member(body, "imported_at");
  if (v && v->is_number_integer() && !v->is_number_unsigned())
    return v->get<std::int64_t>();
  if (v && v->is_number_unsigned() &&
      v->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->get<std::uint64_t>());
  return 0;
}

FileView view_of(const core::Item& item) {
  // The conditional yields a temporary, and binding it to this reference keeps it alive to the end
  // of the function. A body that is not an object reads as an empty one.
  const json& body = item.body.is_object() ? item.body : json::object();
  FileView v;
  v.id = item.id;
  v.filename = core::body_text(body, "filename");
  v.mime = core::body_text(body, "mime");
  v.kind = std::string(media::file_kind_name(media::file_kind_of_mime(v.mime)));
  // A missing size becomes 0, whereas width and height below stay empty, so unknown dimensions can
  // be told from real ones.
  v.size = core::body_unsigned(body, "size").value_or(0);
  const std::string category = core::body_text(body, "category");
  // Only the view falls back to "other"; the stored body keeps its unknown category.
  v.category = is_file_category(category) ? category : "other";
  v.sensitive = core::body_flag(body, "sensitive");
  v.width = core::body_unsigned(body, "width");
  v.height = core::body_unsigned(body, "height");
  if (const json* tags = core::body_member(body, "tags"); tags && tags->is_array())
    for (const json& tag : *tags)
      if (tag.is_string())
        v.tags.push_back(tag.get<std::string>());
  v.notes = core::body_text(body, "notes");
  v.imported_at = imported_at_of(body);
  v.updated_at = item.updated_at;
  if (const json* taken = core::body_member(body, "taken_at"); taken && taken->is_string())
    v.taken_at = taken->get<std::string>();
  v.metadata_removed = core::body_flag(body, "metadata_removed");
  const json* thumb = core::body_member(body, "thumb");
  v.has_thumb = thumb && thumb->is_object();
  const json* preview = core::body_member(body, "preview");
  v.has_preview = preview && preview->is_object();
  v.deleted = item.deleted;
  return v;
}

// An item of another type is reported as not found, so an id of the wrong kind can be neither
// shown nor edited as a file.
core::DbResult<core::Item> load_file_item(core::Vault& vault, std::string_view id) {
  QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, id));
  if (item.type != core::ItemType::kFile)
    return core::VaultError::Kind::kItemNotFound;
  return item;
}

// Members the patch leaves unset keep their value. Checks and writes alternate, so a good filename
// with an unknown category returns an error after the name was already changed in body. The caller
// must therefore pass a copy and drop it on error, as file_update does.
Result<void, CmdError> apply_patch(json& body, const MetaPatch& patch) {
  if (patch.filename) {
    const std::string_view name = trim_white_space(*patch.filename);
    // The limit counts characters and not bytes: 255 characters of three bytes each, 765 bytes in
    // all, still pass. Both kinds of slash are refused, so a name cannot carry path parts.
    if (name.empty() || count_scalars(name) > kMaxFileNameScalars ||
        name.find_first_of("/\\") != std::string_view::npos)
      return CmdError{ErrorCode::kBadRequest, std::string(kBadFileName)};
    body["filename"] = std::string(name);
  }
  if (patch.category) {
    if (!is_file_category(*patch.category))
      return CmdError{ErrorCode::kBadRequest, std::string(kUnknownCategory)};
    body["category"] = *patch.category;
  }
  if (patch.sensitive)
    body["sensitive"] = *patch.sensitive;
  if (patch.tags)
    body["tags"] = normalize_file_tags(*patch.tags);
  if (patch.notes)
    body["notes"] = *patch.notes;
  return {};
}

}  // namespace

// Trims the tags, drops empty ones, keeps the first 50 and then merges equal neighbours. The order
// is kept and only neighbours are compared, so "a", " a ", "b", "a" becomes "a", "b", "a".
std::vector<std::string> normalize_file_tags(const std::vector<std::string>& tags) {
  std::vector<std::string> kept;
  for (const std::string& tag : tags) {
    const std::string_view trimmed = trim_white_space(tag);
    // The limit is applied before the merge: repeated tags use up places, and the result may hold
    // fewer than 50.
    if (!trimmed.empty() && kept.size() < kMaxTags)
      kept.emplace_back(trimmed);
  }
  std::vector<std::string> out;
  for (std::string& tag : kept)
    if (out.empty() || out.back() != tag)
      out.push_back(std::move(tag));
  return out;
}

Result<FileView, CmdError> file_get(AppState& state, std::string id) {
  return state.with_vault([&](core::Vault& vault) -> core::DbResult<FileView> {
    QM_TRY_ASSIGN(const core::Item item, load_file_item(vault, id));
    FileView view = view_of(item);
    // The local, offline and uploading values are not in the body. They are read in the same vault
    // call as the item, and an error in any of them fails the whole command.
    QM_TRY_ASSIGN(view.local, core::file_all_chunks_local(vault, id, core::ContentPart::kFile));
    QM_TRY_ASSIGN(const auto offline, core::device_local_get(vault, id, "offline"));
    view.offline = offline.has_value();
    QM_TRY_ASSIGN(view.uploading, core::blob_count_in_state(vault, id));
    return view;
  });
}

Result<ItemSummary, CmdError> file_update(AppState& state, VaultServices& services, std::string id,
                                          MetaPatch patch) {
  QM_TRY_ASSIGN(ItemSummary summary,
                state.with_vault([&](core::Vault& vault) -> Result<ItemSummary, CmdError> {
                  QM_TRY_ASSIGN_AS(const core::Item item, load_file_item(vault, id),
                                   cmd_error_from_core);
                  // Starts from the full stored body, so members that MetaPatch does not know are
                  // written back unchanged.
                  json body = item.body.is_object() ? item.body : json::object();
                  QM_TRY(apply_patch(body, patch));
                  QM_TRY_ASSIGN_AS(ItemSummary written, core::vault_update_item(vault, id, body),
                                   cmd_error_from_core);
                  return written;
                }));
  // Comes after the vault call has returned, and is skipped when the update failed, because the
  // macro above returns first.
  services.notifier.notify_changed(VaultChange::kItems);
  return summary;
}

}  // namespace qm::app
