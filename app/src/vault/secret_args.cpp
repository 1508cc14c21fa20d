#include "qm/app/vault/secret_args.h"

#include "qm/core/util/secure_memory.h"

namespace qm::app {
namespace {

SecretString take_secret(std::string& text) {
  SecretString secret(text);
  secure_zero(text.data(), text.size());
  return secret;
}

}  // namespace

ArgResult<SecretString> arg_secret(const ArgSource& src, std::string_view key) {
  auto text = arg_string(src, key);
  if (!text.ok())
    return fail(std::move(text).error());
  return take_secret(*text);
}

ArgResult<std::optional<SecretString>> arg_opt_secret(const ArgSource& src, std::string_view key) {
  auto text = arg_opt_string(src, key);
  if (!text.ok())
    return fail(std::move(text).error());
  if (!text->has_value())
    return std::optional<SecretString>();
  return std::optional<SecretString>(take_secret(**text));
}

}  // namespace qm::app
