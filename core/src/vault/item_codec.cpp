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
  return item_open_members(vault_key, id, type, sealed, {});
}

DbResult<nlohmann::json> item_open_members(const Key32& vault_key, std::string_view id,
                                           ItemType type, ByteView sealed,
                                           std::span<const std::string_view> keep) {
  QM_TRY_ASSIGN(
      const SecretBytes plaintext,
      envelope_open(vault_key, aad_item(id, item_type_text(type), kItemAadNumber), sealed));
  // The quick reading takes the bodies our own writer makes; whatever it leaves (and every body
  // a reader of all members asks for) is parsed whole, which also refuses a body that is no JSON.
  if (!keep.empty())
    if (auto members = json_parse_members(plaintext.as_text(), keep))
      return std::move(*members);
  auto parsed = json_parse(plaintext.as_text());
  if (!parsed.ok())
    return VaultError::corrupt("item json");
  return std::move(parsed).value();
}

}  // namespace qm::core
