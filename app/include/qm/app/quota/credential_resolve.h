// app/quota/credential_resolve.h — turning an entry's credential reference into the credential
// a reading uses: a local AI tool's login, or the key of a linked api_key item checked to exist,
// to hold a key and to belong to the entry's service. All run under the vault mutex.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/vault/vault.h"
#include "qm/quota/credential.h"
#include "qm/quota/entry.h"
#include "qm/quota/quota_error.h"

namespace qm::app {

inline constexpr std::string_view kLinkedKeyGone = "关联的 API Key 已删除，请重新选择";
inline constexpr std::string_view kLinkedKeyBlank = "关联的 API Key 没有填写 Key";
inline constexpr std::string_view kDeletedKeyLabel = "已删除的 API Key";

// The credential of the entry, or missing with the message of what is wrong with the linked
// key. A local-login reference is taken as it is; whether the tool fits the service is the
// dispatch's to say. The key text stays in a zeroing buffer.
Result<quota::QuotaCredential, quota::QuotaError> quota_credential_resolve(
    core::Vault& vault, const quota::QuotaEntry& entry, quota::QuotaProviderKind kind);

// Where an entry's credential comes from, as the quota list shows it.
struct QuotaEntrySource {
  bool local = false;  // kind "local", else "key"
  std::string label;
  std::optional<quota::LocalSource> tool;
};

// None without a credential reference; "本机 {tool} 登录" for a local login; "API Key · {name}"
// for a readable, not deleted item with a name, else "已删除的 API Key". Never fails.
std::optional<QuotaEntrySource> quota_entry_source(core::Vault& vault,
                                                   const quota::QuotaEntry& entry);

// The service an api_key item can serve by its provider (ASCII case-insensitive) and variant
// (exact): opencode/go, kimi/code-cn|code-intl, zhipu/cn-coding|intl-coding, deepseek/any.
std::optional<quota::QuotaProviderKind> quota_kind_for_api_key(std::string_view provider,
                                                               std::string_view variant);

// "本机 {program name} 登录".
std::string local_login_label(quota::LocalSource source);

}  // namespace qm::app
