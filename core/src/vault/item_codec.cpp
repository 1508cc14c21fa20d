/*
 * Turns item bodies into sealed envelopes and back, and makes list summaries straight from sealed
 * rows. The id and type are bound into each envelope, so opening needs the same pair that sealing
 * used. SummaryOpener keeps its buffers between rows to spare allocations, and therefore serves
 * one row at a time.
 */
#include "qm/core/vault/item_codec.h"

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/json/json_members_parse.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_writer.h"

namespace qm::core {
namespace {

// Every body is bound to the number 1; it is part of every stored envelope.
constexpr std::uint32_t kItemAadNumber = 1;

}  // namespace

DbResult<Bytes> item_seal(const Key32& vault_key, std::string_view id, ItemType type,
                          const nlohmann::json& body) {
  // The writer's buffer is of the zeroing kind and its text is taken as a secret, since this is
  // the whole body in the clear.
  JsonWriter writer(JsonLayout::kCompact, JsonBuffer::kZeroing);
  writer.value(body);
  const SecretString plaintext = writer.take_secret();
  QM_TRY_ASSIGN(Bytes sealed,
                envelope_seal(vault_key, aad_item(id, item_type_text(type), kItemAadNumber),
                              plaintext.bytes()));
  return sealed;
}

DbResult<nlohmann::json> item_open(const Key32& vault_key, std::string_view id, ItemType type,
                                   ByteView sealed) {
  QM_TRY_ASSIGN(
      const SecretBytes plaintext,
      envelope_open(vault_key, aad_item(id, item_type_text(type), kItemAadNumber), sealed));
  auto parsed = json_parse(plaintext.as_text());
  if (!parsed.ok())
    return VaultError::corrupt("item json");
  return std::move(parsed).value();
}

// Sets up an opener for a single row; for many rows, one opener kept across them reuses its
// buffers.
DbResult<ItemSummary> item_open_summary(const Key32& vault_key, std::string id, ItemType type,
                                        ByteView sealed, std::int64_t updated_at, bool deleted,
                                        ApiKeyPrefixes prefixes) {
  return SummaryOpener(vault_key, prefixes).open(std::move(id), type, sealed, updated_at, deleted);
}

DbResult<ItemSummary> SummaryOpener::open(std::string id, ItemType type, ByteView sealed,
                                          std::int64_t updated_at, bool deleted) {
  // Lends the old buffer to the new associated data and takes it back.
  aad_ = aad_item(id, item_type_text(type), kItemAadNumber, std::move(aad_));
  QM_TRY(envelope_open_into(key_, aad_, sealed, plaintext_));
  DbResult<ItemSummary> summary = summary_of_plaintext(std::move(id), type, updated_at, deleted);
  // The members may point into the plaintext, so they are cleared first, and both only once the
  // summary is made.
  members_.clear();
  plaintext_.clear();
  return summary;
}

DbResult<ItemSummary> SummaryOpener::summary_of_plaintext(std::string id, ItemType type,
                                                          std::int64_t updated_at, bool deleted) {
  // The quick reading takes the bodies our own writer makes, and hands their texts where they
  // lie in the plaintext; whatever it leaves is parsed whole, which also refuses a body that is
  // no JSON.
  if (json_read_members_into(members_, plaintext_.as_text(), item_summary_members(type)))
    return item_summary_of_members(std::move(id), type, updated_at, deleted, members_, prefixes_);
  // Reached when the quick reading declined; the summary then comes from a complete Item.
  auto parsed = json_parse(plaintext_.as_text());
  if (!parsed.ok())
    return VaultError::corrupt("item json");
  const Item item(std::move(id), type, std::move(parsed).value(), updated_at, deleted);
  return item_summary_text(item, prefixes_);
}

}  // namespace qm::core
