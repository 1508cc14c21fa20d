#include "qm/app/vault/secret_args.h"

#include "qm/framework/incoming_wipe.h"

namespace qm::app {
namespace {

// Takes the text out of the payload into a zeroing buffer and zeroes the payload's copy, so
// that the secret lives in one buffer only.
ArgResult<SecretString> take_secret(const ArgSource& src, std::string_view key,
                                    nlohmann::json& value) {
  if (!value.is_string()) {
    // The reader's failure names what came instead; nothing of a string is copied.
    auto text = core::json_read_string(value);
    return arg_failure(src, key, text.error().message());
  }
  std::string& text = value.get_ref<std::string&>();
  SecretString secret(text);
  framework::wipe_incoming(framework::IncomingBuffer::kPayload, text);
  return secret;
}

}  // namespace

ArgResult<SecretString> arg_secret(const ArgSource& src, std::string_view key) {
  QM_TRY_ASSIGN(nlohmann::json * value, arg_required_member(src, key));
  return take_secret(src, key, *value);
}

ArgResult<std::optional<SecretString>> arg_opt_secret(const ArgSource& src, std::string_view key) {
  QM_TRY_ASSIGN(nlohmann::json * value, arg_lookup(src, key));
  if (value == nullptr || value->is_null())
    return std::optional<SecretString>();
  QM_TRY_ASSIGN(SecretString secret, take_secret(src, key, *value));
  return std::optional<SecretString>(std::move(secret));
}

}  // namespace qm::app
