// core/util/unicode.h — the Unicode operations the vault relies on, by ICU: compatibility
// decomposition, full lower-casing and the White_Space property.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/util/secret.h"
#include "qm/core/util/utf8.h"

namespace qm {

// The NFKD form of UTF-8 text; nullopt when the text is not well-formed UTF-8.
std::optional<std::string> nfkd(std::string_view text);

// As nfkd, for secrets: every intermediate buffer is zeroed before it is freed.
std::optional<SecretString> nfkd_secret(std::string_view text);

// Full lower-case mapping without locale tailoring: final sigma by context, U+0130 to
// "i" + U+0307, one-to-many mappings. Ill-formed input is returned unchanged.
std::string to_lower_full(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);

}  // namespace qm
