// app/vault/secret_args.h — argument readers for passwords and typed keys, which the
// commands hold only in zeroing buffers.
#pragma once

#include <optional>
#include <string_view>

#include "qm/app/command/arg_readers.h"
#include "qm/core/util/secret.h"

namespace qm::app {

// As arg_string, into a SecretString; the payload's text is zeroed, so that only the
// SecretString holds the secret.
ArgResult<SecretString> arg_secret(const ArgSource& src, std::string_view key);
// As arg_opt_string, into a SecretString; the payload's text is zeroed.
ArgResult<std::optional<SecretString>> arg_opt_secret(const ArgSource& src, std::string_view key);

}  // namespace qm::app
