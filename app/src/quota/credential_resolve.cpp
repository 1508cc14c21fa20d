/*
 * Links quota entries to the credentials they use. A credential reference names either a login of
 * a local tool or an API key item in the vault, and both resolving and labelling try the local
 * form first, so a local login needs no vault lookup. quota_kind_for_api_key goes the other way
 * and tells which quota service, if any, a stored key can serve.
 */
#include "qm/app/quota/credential_resolve.h"

#include "qm/app/quota/provider_catalogue.h"
#include "qm/core/json/body_members.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

using quota::QuotaError;
using quota::QuotaProviderKind;

}  // namespace

std::string local_login_label(quota::LocalSource source) {
  return "本机 " + std::string(quota::local_tool_name(source)) + " 登录";
}

Result<quota::QuotaCredential, QuotaError> quota_credential_resolve(core::Vault& vault,
                                                                    const quota::QuotaEntry& entry,
                                                                    QuotaProviderKind kind) {
  const std::string ref = entry.credential_ref.value_or("");
  // A local reference yields a credential that only names the source; no key is read here.
  if (const auto local = quota::local_credential_parse(ref))
    return quota::QuotaCredential{*local};

  auto item = core::vault_get_item(vault, ref);
  // The order matters, since item may be dereferenced only once ok() holds. A failed lookup, an
  // item of another type and a deleted key all give the same message.
  if (!item.ok() || item->type != core::ItemType::kApiKey || item->deleted)
    return fail(QuotaError::missing(std::string(kLinkedKeyGone)));
  const nlohmann::json& body = item->body;

  quota::ApiKeyCredential credential;
  {
    // Read in place: the key is copied once, into the credential's zeroing buffer.
    const nlohmann::json* member = core::body_member(body, "key");
    // The view points into the item's own JSON string, so it is valid only while item lives. A
    // missing or non-text member becomes an empty view and is refused with the blank-key message.
    const std::string_view key = member != nullptr && member->is_string()
                                     ? trim_white_space(member->get_ref<const std::string&>())
                                     : std::string_view();
    if (key.empty())
      return fail(QuotaError::missing(std::string(kLinkedKeyBlank)));
    credential.key = SecretString(key);
  }
  const QuotaCatalogueRow& row = quota_catalogue_row(kind);
  // The provider is compared only when the catalogue row demands one and the key names one. A key
  // without a provider is accepted, and letter case is ignored, so "Zhipu" matches "zhipu".
  if (row.key_provider) {
    const auto provider = core::body_trimmed_text(body, "provider");
    if (provider && !ascii_iequals(*provider, *row.key_provider))
      return fail(QuotaError::missing("关联的 API Key 不是 " + std::string(row.label) + " 的"));
  }
  // Variant and base_url are optional, and their absence is passed on instead of being an error.
  credential.variant = core::body_trimmed_text(body, "variant");
  credential.base_url = core::body_trimmed_text(body, "base_url");
  return quota::QuotaCredential{std::move(credential)};
}

std::optional<QuotaEntrySource> quota_entry_source(core::Vault& vault,
                                                   const quota::QuotaEntry& entry) {
  // No reference means no source at all, which differs from a reference whose key can't be found:
  // that one still gets a source, with the deleted-key label.
  if (!entry.credential_ref)
    return std::nullopt;
  if (const auto local = quota::local_credential_parse(*entry.credential_ref))
    return QuotaEntrySource{true, local_login_label(*local), *local};
  QuotaEntrySource source{false, std::string(kDeletedKeyLabel), std::nullopt};
  if (auto item = core::vault_get_item(vault, *entry.credential_ref); item.ok() && !item->deleted) {
    if (const auto name = core::body_trimmed_text(item->body, "name"))
      source.label = "API Key · " + *name;
  }
  return source;
}

// The provider is matched without regard to case, the variant exactly: "Kimi" with "code-cn" gives
// kKimi, but "Kimi" with "Code-CN" gives nothing. DeepSeek is accepted with any variant, and an
// unlisted provider gives nothing.
std::optional<QuotaProviderKind> quota_kind_for_api_key(std::string_view provider,
                                                        std::string_view variant) {
  if (ascii_iequals(provider, "opencode"))
    return variant == "go" ? std::optional(QuotaProviderKind::kOpencode) : std::nullopt;
  if (ascii_iequals(provider, "kimi"))
    return variant == "code-cn" || variant == "code-intl" ? std::optional(QuotaProviderKind::kKimi)
                                                          : std::nullopt;
  if (ascii_iequals(provider, "zhipu"))
    return variant == "cn-coding" || variant == "intl-coding"
               ? std::optional(QuotaProviderKind::kZhipu)
               : std::nullopt;
  if (ascii_iequals(provider, "deepseek"))
    return QuotaProviderKind::kDeepseek;
  return std::nullopt;
}

}  // namespace qm::app
