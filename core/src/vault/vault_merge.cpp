/*
 * Copies the items of one unlocked vault into another, under new ids and sealed again with the
 * target's key. A planning pass first fixes the complete map from old to new ids, because an
 * item's body may name items that are written later; only then does writing start. Item rows,
 * device-local values and the install id go into one transaction. Blob files lie outside it, so
 * their names are gathered in a shared list that lets a failed merge delete them.
 */
#include "qm/core/vault/vault_merge.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/json/json_wipe.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/uuid.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_blob_refs.h"
#include "qm/core/vault/item_codec.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"

namespace qm::core {
namespace {

// Copies start at revision 0 with dirty set, so vault_collect_dirty offers them to the next push.
// A plain INSERT is wanted: a clash of ids must fail and roll the merge back, not overwrite an
// item.
constexpr const char* kInsertItem =
    "INSERT INTO items (id, type, ciphertext, revision, updated_at, deleted, dirty)\n"
    "VALUES (?1, ?2, ?3, 0, ?4, ?5, 1)";
// When a source group was joined to a target group, the target may already hold a value for the
// same item and key. OR IGNORE keeps that value and drops the source's.
constexpr const char* kInsertDeviceLocal =
    "INSERT OR IGNORE INTO device_local (item_id, key, value) VALUES (?1, ?2, ?3)";

using IdMap = std::map<std::string, std::string>;

// A body that is no object, a missing member and a member of another type all read as empty text,
// so two groups without a kind count as being of the same kind.
std::string text_member(const nlohmann::json& body, const char* name) {
  if (!body.is_object())
    return {};
  const auto found = body.find(name);
  return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string normalised_group_name(std::string_view name) {
  return to_lower_full(trim_white_space(name));
}

// A file item is copied only when all of its content is here to re-seal; a missing chunk would
// make the copy unreadable on the new account.
bool file_content_complete(const nlohmann::json& body, const std::filesystem::path& blob_dir) {
  if (!body.is_object())
    return false;
  const auto chunks = body.find("chunks");
  if (chunks == body.end() || !chunks->is_array())
    return false;
  // An empty list passes, as no chunk is missing. Thumbnails and previews are not looked at here,
  // because reseal_image can do without them.
  for (const nlohmann::json& chunk : *chunks)
    if (!chunk.is_string() || !blob_exists(blob_dir, chunk.get_ref<const std::string&>()))
      return false;
  return true;
}

// A live target group, as the join compares it.
struct GroupKey {
  std::string id;
  std::string kind;
  std::string name;  // trimmed and lower-cased
};

std::vector<GroupKey> live_groups(const std::vector<Item>& items) {
  std::vector<GroupKey> groups;
  for (const Item& item : items)
    if (item.type == ItemType::kGroup && !item.deleted)
      groups.push_back({item.id, text_member(item.body, "kind"),
                        normalised_group_name(text_member(item.body, "name"))});
  return groups;
}

// The writes point into the source list given to plan(), so that list has to outlive the plan and
// stay unchanged.
struct MergePlan {
  VaultMergeResult result;
  std::vector<const Item*> writes;  // source items to write, in listing order
};

// Decides the new id of each source item without writing anything. The groups to join are taken
// from the target once and not extended while planning, so source groups are not joined to each
// other: if the source has "Work" and "work " and the target has neither, the first gets the
// derived id, the second finds it taken and gets a random one, and both are copied.
class Planner {
 public:
  Planner(Vault& target, const std::vector<Item>& target_items,
          const std::filesystem::path& source_blob_dir)
      : target_(target), groups_(live_groups(target_items)), source_blob_dir_(source_blob_dir) {
    for (const Item& item : target_items)
      taken_ids_.insert(item.id);
  }

  // Moves the plan out, so a Planner serves for one call.
  DbResult<MergePlan> plan(const std::vector<Item>& source_items) {
    for (const Item& item : source_items)
      QM_TRY(plan_item(item));
    return std::move(plan_);
  }

 private:
  DbResult<void> plan_item(const Item& item) {
    // A skipped file gets no entry in the id map. References to it in other items therefore keep
    // the old id, and copy_device_local passes over its values. The test covers deleted file items
    // too.
    if (item.type == ItemType::kFile && !file_content_complete(item.body, source_blob_dir_)) {
      ++plan_.result.skipped_files;
      return {};
    }
    // A deleted group is not joined by name; it is copied as deleted under a fresh id like other
    // items.
    if (item.type == ItemType::kGroup && !item.deleted)
      return plan_group(item);
    QM_TRY_ASSIGN(std::string id, uuid_v7(target_.now()));
    assign(item, std::move(id));
    return {};
  }

  DbResult<void> plan_group(const Item& group) {
    const std::string kind = text_member(group.body, "kind");
    const std::string raw_name = text_member(group.body, "name");
    const std::string name = normalised_group_name(raw_name);
    for (const GroupKey& existing : groups_) {
      if (existing.kind == kind && existing.name == name) {
        // Only the map entry is made: the target group keeps its own body, and source items that
        // named the old group will point to the existing one. The first match wins.
        plan_.result.id_map[group.id] = existing.id;
        ++plan_.result.merged_groups;
        return {};
      }
    }
    std::string id = derived_item_id(target_.account().id, group_merge_key(kind, raw_name));
    // The derived id may belong to a trashed group, or to an earlier source group of the same
    // key; a second item under one id would fail the insert.
    if (taken_ids_.contains(id)) {
      QM_TRY_ASSIGN(id, uuid_v7(target_.now()));
    }
    assign(group, std::move(id));
    return {};
  }

  void assign(const Item& item, std::string id) {
    // The set takes its copy first, because the next line moves the id away.
    taken_ids_.insert(id);
    plan_.result.id_map[item.id] = std::move(id);
    plan_.writes.push_back(&item);
  }

  Vault& target_;
  std::vector<GroupKey> groups_;
  const std::filesystem::path& source_blob_dir_;
  std::set<std::string> taken_ids_;
  MergePlan plan_;
};

// The size is that of the sealed blob, not of the plain content.
struct BlobRow {
  std::string blob_id;
  std::int64_t chunk_index = 0;
  std::int64_t size = 0;
};

// What re-sealing one file item needs: where its blobs come from and go, both Vault Keys, the
// old and new ids, and the list of blob files written so far (for the clean-up on failure).
struct FileMergeContext {
  const std::filesystem::path& source_blob_dir;
  const std::filesystem::path& target_blob_dir;
  const Key32& source_key;
  const Key32& target_key;
  std::string_view old_id;
  std::string_view new_id;
  std::vector<std::string>& written;
};

// Re-seals the blobs of one kind for the new item id. The index bound into a chunk's associated
// data is its position in the list, so a thumbnail or preview is index 0 and final.
DbResult<std::vector<std::string>> file_blobs_reseal(const FileMergeContext& ctx,
                                                     const Key32& file_key, ContentPart kind,
                                                     const std::vector<BlobRef>& refs,
                                                     std::vector<BlobRow>& rows) {
  std::vector<std::string> new_ids;
  const std::string old_owner = chunk_blob_name(ctx.old_id, kind);
  const std::string new_owner = chunk_blob_name(ctx.new_id, kind);
  for (std::size_t p = 0; p < refs.size(); ++p) {
    // With three chunks the flags are 0, 0 and 1; a lone thumbnail has position 0 and flag 1.
    // Position and flag are bound into the associated data, so they must be the same for opening
    // and sealing.
    const std::uint8_t final_flag = p + 1 == refs.size() ? 1 : 0;
    QM_TRY_ASSIGN(const Bytes sealed, blob_read(ctx.source_blob_dir, refs[p].blob_id));
    // The file key stays the same; the blob is sealed again because the owner name bound to it
    // contains the item id, which changes.
    QM_TRY_ASSIGN(const SecretBytes plain, chunk_open(file_key, old_owner, p, final_flag, sealed));
    QM_TRY_ASSIGN(const Bytes resealed,
                  envelope_seal(file_key, aad_chunk(new_owner, p, final_flag), plain.view()));
    QM_TRY_ASSIGN(std::string blob_id, uuid_v4());
    QM_TRY(blob_write(ctx.target_blob_dir, blob_id, resealed));
    // Noted straight after the write, before the next step that can return an error, so the
    // clean-up finds this file.
    ctx.written.push_back(blob_id);
    // The row keeps the chunk index of the reference, while the associated data uses the position
    // p. The id is copied here because the next line moves it.
    rows.push_back({blob_id, refs[p].chunk_index, static_cast<std::int64_t>(resealed.size())});
    new_ids.push_back(std::move(blob_id));
  }
  return new_ids;
}

// Moves the file key from the source Vault Key and old id to the target Vault Key and new id,
// replacing the envelope in the body. The key itself is unchanged and is returned, since the blobs
// are opened and sealed with it.
DbResult<Key32> reseal_file_key(const FileMergeContext& ctx, nlohmann::json& body) {
  const auto member = body.find("file_key");
  if (member == body.end() || !member->is_string())
    return VaultError::corrupt("file_key");
  const auto envelope = base64_decode(member->get_ref<const std::string&>());
  if (!envelope)
    return VaultError::corrupt("file_key");
  QM_TRY_ASSIGN(Key32 file_key,
                envelope_open_key(ctx.source_key, aad_file_key(ctx.old_id), *envelope));
  QM_TRY_ASSIGN(const Bytes resealed,
                envelope_seal(ctx.target_key, aad_file_key(ctx.new_id), file_key.view()));
  *member = base64_encode(resealed);
  return file_key;
}

// A thumbnail or preview whose blob is gone is dropped from the copy rather than failing it:
// the content is complete, and the image can be made again.
DbResult<void> reseal_image(const FileMergeContext& ctx, const Key32& file_key,
                            nlohmann::json& body, const char* member, ContentPart kind,
                            std::vector<BlobRow>& rows) {
  const std::vector<BlobRef> refs = file_item_blob_refs(body, kind);
  if (refs.empty())
    return {};
  if (!blob_exists(ctx.source_blob_dir, refs.front().blob_id)) {
    body.erase(member);
    return {};
  }
  QM_TRY_ASSIGN(const std::vector<std::string> ids,
                file_blobs_reseal(ctx, file_key, kind, refs, rows));
  // Only the blob id is replaced; the image's other members stay as they were.
  body[member]["blob"] = ids.front();
  return {};
}

// Re-seals a file item's key and blobs for its new id, rewriting the body's references; gives
// the blob rows in the order written (content, thumbnail, preview).
DbResult<std::vector<BlobRow>> merge_file_item(const FileMergeContext& ctx, nlohmann::json& body) {
  if (!body.is_object())
    return VaultError::corrupt("file item");
  QM_TRY_ASSIGN(const Key32 file_key, reseal_file_key(ctx, body));
  std::vector<BlobRow> rows;
  // The references are read from the body before its chunk list is replaced below, and the new ids
  // keep their order.
  QM_TRY_ASSIGN(const std::vector<std::string> chunk_ids,
                file_blobs_reseal(ctx, file_key, ContentPart::kFile,
                                  file_item_blob_refs(body, ContentPart::kFile), rows));
  body["chunks"] = nlohmann::json::array();
  for (const std::string& id : chunk_ids)
    body["chunks"].push_back(id);
  QM_TRY(reseal_image(ctx, file_key, body, "thumb", ContentPart::kThumb, rows));
  QM_TRY(reseal_image(ctx, file_key, body, "preview", ContentPart::kPreview, rows));
  return rows;
}

// Holds references to the locals of vault_merge_into, so it must not outlive that call. The single
// time in now is shared by the blob rows of the whole merge.
struct MergeWrite {
  Vault& target;
  Vault& source;
  const Key32& target_key;
  const Key32& source_key;
  const IdMap& id_map;
  std::int64_t now;
  std::vector<std::string>& written;
};

DbResult<void> write_item(const MergeWrite& w, const Item& item) {
  // The lookup cannot miss: Planner::assign adds the map entry together with the write.
  const std::string& new_id = w.id_map.at(item.id);
  // Works on a copy, so the listed source item keeps its old ids and envelopes.
  WipedJson body(item.body);
  // Runs before the file step, so the new blob ids and the new key envelope are put into a body
  // whose item references are already settled.
  json_remap_strings(*body, w.id_map);
  Db& db = w.target.db();
  if (item.type == ItemType::kFile) {
    const FileMergeContext ctx{w.source.blob_dir(),
                               w.target.blob_dir(),
                               w.source_key,
                               w.target_key,
                               item.id,
                               new_id,
                               w.written};
    QM_TRY_ASSIGN(const std::vector<BlobRow> rows, merge_file_item(ctx, *body));
    // While these rows wait for upload, vault_collect_dirty holds a live file item back, so its
    // content reaches the server first.
    for (const BlobRow& row : rows)
      QM_TRY(blob_row_insert_pending(db, row.blob_id, new_id, row.chunk_index,
                                     static_cast<std::uint64_t>(row.size), w.now));
  }
  // Sealed last, once the body holds its final ids, and under the new id and target key.
  QM_TRY_ASSIGN(const Bytes sealed, item_seal(w.target_key, new_id, item.type, *body));
  QM_TRY(db_run(db, kInsertItem, new_id, item_type_text(item.type), sealed, item.updated_at,
                std::int64_t{item.deleted ? 1 : 0}));
  return {};
}

struct DeviceLocalRow {
  std::string item_id;
  std::string key;
  Bytes value;
};

DbResult<std::vector<DeviceLocalRow>> device_local_rows(Db& db) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare("SELECT item_id, key, value FROM device_local"));
  std::vector<DeviceLocalRow> rows;
  for (;;) {
    QM_TRY_ASSIGN(const bool row, stmt.step());
    if (!row)
      return rows;
    QM_TRY_ASSIGN(std::string item_id, stmt.text(0));
    QM_TRY_ASSIGN(std::string key, stmt.text(1));
    QM_TRY_ASSIGN(Bytes value, stmt.blob(2));
    rows.push_back({std::move(item_id), std::move(key), std::move(value)});
  }
}

DbResult<void> copy_device_local(const MergeWrite& w) {
  QM_TRY_ASSIGN(const std::vector<DeviceLocalRow> rows, device_local_rows(w.source.db()));
  for (const DeviceLocalRow& row : rows) {
    const auto mapped = w.id_map.find(row.item_id);
    if (mapped == w.id_map.end())
      continue;
    // The item id and the key name are bound into the envelope, so the stored bytes cannot simply
    // be copied: they are opened under the old id and sealed under the new one.
    QM_TRY_ASSIGN(const SecretBytes plain,
                  envelope_open(w.source_key, aad_device_local(row.item_id, row.key), row.value));
    QM_TRY_ASSIGN(
        const Bytes sealed,
        envelope_seal(w.target_key, aad_device_local(mapped->second, row.key), plain.view()));
    QM_TRY(db_run(w.target.db(), kInsertDeviceLocal, mapped->second, row.key, sealed));
  }
  return {};
}

// The source's install id replaces the target's; if the source has none, the target keeps its own.
DbResult<void> copy_install_id(const MergeWrite& w) {
  QM_TRY_ASSIGN(Statement stmt, w.source.db().prepare("SELECT install_id FROM account"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return {};
  QM_TRY_ASSIGN(const std::optional<std::string> install_id, stmt.optional_text(0));
  if (install_id)
    QM_TRY(db_run(w.target.db(), "UPDATE account SET install_id = ?1", *install_id));
  return {};
}

}  // namespace

DbResult<VaultMergeResult> vault_merge_into(Vault& target, Vault& source) {
  // Both vaults must be unlocked. A locked one ends the merge here, before anything is written.
  QM_TRY_ASSIGN(const Key32* source_key, vault_unlocked_key(source));
  QM_TRY_ASSIGN(const Key32* target_key, vault_unlocked_key(target));
  QM_TRY_ASSIGN(const std::vector<Item> source_items, vault_list_items(source, *source_key));
  QM_TRY_ASSIGN(const std::vector<Item> target_items, vault_list_items(target, *target_key));

  Planner planner(target, target_items, source.blob_dir());
  QM_TRY_ASSIGN(MergePlan plan, planner.plan(source_items));
  // Counts the items to be written, groups and deleted ones included. Of 10 source items with 1
  // file skipped and 2 groups joined, 7 are imported.
  plan.result.imported = plan.writes.size();

  std::vector<std::string> written;
  // Refers to the id map inside the plan, so plan.result may be moved out only after the writing
  // is done.
  const MergeWrite w{target,       source, *target_key, *source_key, plan.result.id_map,
                     target.now(), written};
  DbResult<void> outcome = run_in_transaction(target.db(), [&]() -> DbResult<void> {
    for (const Item* item : plan.writes)
      QM_TRY(write_item(w, *item));
    QM_TRY(copy_device_local(w));
    return copy_install_id(w);
  });
  // The rollback undoes the rows but not the files, so the blobs written so far are removed one by
  // one before the first error is passed on.
  if (!outcome.ok()) {
    for (const std::string& blob_id : written)
      blob_remove(target.blob_dir(), blob_id);
    return fail(std::move(outcome).error());
  }
  // The merge is committed by now. An error from the refresh is returned to the caller, but the
  // copied rows and their blobs stay.
  QM_TRY(vault_refresh_index(target));
  return std::move(plan.result);
}

// Replaces a string only when the whole of it equals an old id: with a1 mapped to b2, "a1" becomes
// "b2" while "see a1" stays. Object keys are not changed, and a replaced value is not looked up
// again.
void json_remap_strings(nlohmann::json& value, const IdMap& id_map) {
  if (value.is_array() || value.is_object()) {
    for (nlohmann::json& element : value)
      json_remap_strings(element, id_map);
    return;
  }
  if (!value.is_string())
    return;
  const auto mapped = id_map.find(value.get_ref<const std::string&>());
  if (mapped != id_map.end())
    value = mapped->second;
}

// The zero bytes keep the parts apart, so kind "ab" with name "c" differs from kind "a" with name
// "bc". They are pushed singly because a C string literal would end at the first one. The name is
// normalised here, so callers pass it raw, and " Work" and "work" give one key.
std::string group_merge_key(std::string_view kind, std::string_view name) {
  std::string key = "group";
  key.push_back('\0');
  key.append(kind);
  key.push_back('\0');
  key.append(normalised_group_name(name));
  return key;
}

}  // namespace qm::core
