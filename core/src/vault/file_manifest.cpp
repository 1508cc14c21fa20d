/*
 * Gathers what is needed to read one part of a file item (the file itself, its thumbnail or its
 * preview): the opened file key, the blob ids in order and the plaintext size. Everything comes
 * from the item's decrypted body; no blob is read and no blob row is consulted. A member that is
 * absent or of the wrong type ends the load as corrupt or not found, so a manifest that is
 * returned has at least one chunk and a size.
 */
#include "qm/core/vault/file_manifest.h"

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/files/blob_id.h"
#include "qm/core/util/base64.h"
#include "qm/core/vault/file_blob_refs.h"
#include "qm/core/vault/item_store.h"

namespace qm::core {
namespace {

using nlohmann::json;

// The file key lies in the body as base64 of an envelope sealed under the vault key. The item id
// goes into the associated data, so the id must be the one the key was sealed with in
// completed_body.
DbResult<Key32> open_file_key(Vault& vault, const Item& item) {
  const auto member = item.body.find("file_key");
  if (member == item.body.end() || !member->is_string())
    return VaultError::corrupt("file_key");
  const auto envelope = base64_decode(member->get_ref<const std::string&>());
  if (!envelope)
    return VaultError::corrupt("file_key");
  QM_TRY_ASSIGN(const Key32* vault_key, vault_unlocked_key(vault));
  return envelope_open_key(*vault_key, aad_file_key(item.id), *envelope);
}

// The recorded plaintext size of the part: the body's "size" for the file, the reference
// object's "size" for a thumbnail or preview.
const json* part_size(const json& body, ContentPart part) {
  const json* holder = &body;
  if (part != ContentPart::kFile) {
    const auto image = body.find(part == ContentPart::kThumb ? "thumb" : "preview");
    if (image == body.end() || !image->is_object())
      return nullptr;
    holder = &*image;
  }
  // The pointer leads into the body passed in, so it is good only while that body lives and stays
  // unchanged.
  const auto size = holder->find("size");
  return size == holder->end() ? nullptr : &*size;
}

}  // namespace

DbResult<FileManifest> file_manifest_load(Vault& vault, std::string_view item_id,
                                          ContentPart part) {
  QM_TRY_ASSIGN(const Item item, vault_get_item(vault, item_id));
  // An item of another type is reported as not found, the same as a part without blobs below.
  if (item.type != ItemType::kFile || !item.body.is_object())
    return VaultError::Kind::kItemNotFound;
  QM_TRY_ASSIGN(Key32 file_key, open_file_key(vault, item));
  FileManifest manifest;
  for (BlobRef& ref : file_item_blob_refs(item.body, part)) {
    if (!blob_id_valid(ref.blob_id))
      return VaultError::corrupt("chunks");
    manifest.chunks.push_back(std::move(ref.blob_id));
  }
  if (manifest.chunks.empty())
    return VaultError::Kind::kItemNotFound;
  const json* size = part_size(item.body, part);
  // A negative number, a fraction or a string is refused here, so the later read as uint64 cannot
  // wrap.
  if (size == nullptr || !size->is_number_unsigned())
    return VaultError::corrupt("file size");
  // The recorded hash covers the whole file, so a thumbnail or preview goes without one. A file
  // body lacking it still loads, with the field left as it was made.
  if (part == ContentPart::kFile) {
    const auto sha = item.body.find("sha256");
    if (sha != item.body.end() && sha->is_string())
      manifest.sha256 = sha->get<std::string>();
  }
  manifest.item_id = item.id;
  manifest.file_key = std::move(file_key);
  manifest.size = size->get<std::uint64_t>();
  manifest.part = part;
  return manifest;
}

}  // namespace qm::core
