/*
 * Prepares the body of an SSH key item before it is stored. The key text is parsed, written back
 * in OpenSSH form together with the public data derived from it, and then the two agent flags are
 * settled. Failures of the key library become command errors, with its message kept.
 */
#include "qm/app/items/ssh_item_body.h"

#include <string>

#include "qm/core/json/json_wipe.h"
#include "qm/core/util/text.h"
#include "qm/ssh/public_key.h"

namespace qm::app {
namespace {

// Gives null for a missing member, a member that is not a string and a body that is no object, so
// a null stored body needs no special case. The pointer refers into the body and is valid only
// until that member changes.
const std::string* string_member(const nlohmann::json& body, const char* name) {
  if (!body.is_object())
    return nullptr;
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Leaves a boolean under this name in every case: the one in the body, else the stored one, else
// true. A body holding the string "no" over a stored false therefore ends as false.
void settle_flag(const nlohmann::json& stored, nlohmann::json& body, const char* name) {
  const auto it = body.find(name);
  if (it != body.end() && it->is_boolean())
    return;
  bool value = true;
  if (stored.is_object()) {
    const auto kept = stored.find(name);
    if (kept != stored.end() && kept->is_boolean())
      value = kept->get<bool>();
  }
  body[name] = value;
}

}  // namespace

CmdError ssh_key_error_code(const ssh::KeyError& error) {
  // The two passphrase failures keep codes of their own so that a caller can tell them from a key
  // that is unusable.
  switch (error.kind()) {
    case ssh::KeyError::Kind::kNeedPassphrase:
      return CmdError{ErrorCode::kNeedPassphrase, error.message()};
    case ssh::KeyError::Kind::kWrongPassphrase:
      return CmdError{ErrorCode::kWrongPassphrase, error.message()};
    case ssh::KeyError::Kind::kUnsupported:
    case ssh::KeyError::Kind::kInvalid:
      break;
  }
  return CmdError{ErrorCode::kBadKey, error.message()};
}

Result<void, CmdError> ssh_key_fill_body(nlohmann::json& body, const ssh::PrivateKey& key) {
  // Converted before the body is touched, so a failure leaves the body unchanged.
  auto text = ssh::private_key_to_openssh(key);
  if (!text.ok())
    return ssh_key_error_code(text.error());
  const ssh::KeyInfo info = ssh::key_info(key.public_key());
  // The text it replaces may be a pasted key in another format: wiped, not merely dropped.
  core::json_wipe(body["private_key"]);
  body["private_key"] = std::string(text->view());
  // Whatever the body held under these names is replaced, so the public data cannot disagree with
  // the private key.
  body["algorithm"] = info.algorithm;
  body["public_key"] = info.public_key;
  body["fingerprint"] = info.fingerprint;
  body["comment"] = info.comment;
  return {};
}

Result<void, CmdError> ssh_item_prepare(const nlohmann::json& stored, nlohmann::json& body) {
  const std::string* text = string_member(body, "private_key");
  if (text == nullptr || trim_white_space(*text).empty())
    return CmdError{ErrorCode::kBadRequest, std::string(kPrivateKeyEmpty)};
  // Text equal to the stored one goes through the parser for stored keys; this includes the case
  // where merge_update_body has just copied it into the body. Other text is parsed as new input
  // with an empty passphrase.
  const std::string* stored_text = string_member(stored, "private_key");
  auto key = stored_text != nullptr && *stored_text == *text ? ssh::parse_stored_key(*text)
                                                             : ssh::parse_private_key(*text, "");
  if (!key.ok())
    return ssh_key_error_code(key.error());
  // Replaces the string that text points to, so text must not be used from here on; the parsed key
  // no longer needs it.
  QM_TRY(ssh_key_fill_body(body, *key));
  settle_flag(stored, body, "agent_enabled");
  settle_flag(stored, body, "require_confirm");
  return {};
}

}  // namespace qm::app
