// core/crypto/key_text.h — the normalisation that the Secret Key and recovery code parsers
// apply to typed text before reading it.
#pragma once

#include <string_view>

#include "qm/core/util/secret.h"

namespace qm::core {

// Drops every Unicode White_Space character and every hyphen-minus, turns ASCII a-z into upper
// case and keeps every other character (ill-formed UTF-8 bytes included) unchanged.
SecretString key_text_normalise(std::string_view text);

}  // namespace qm::core
