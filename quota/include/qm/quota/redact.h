// quota/redact.h — redaction of providers' answers before any of their text is shown or logged:
// token-like words, addresses and the values of sensitive members become "<redacted>".
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::quota {

inline constexpr std::string_view kRedacted = "<redacted>";
inline constexpr std::size_t kExcerptLimit = 200;

// Appends one word to out: "<redacted>" for a token-like word (at least 32 bytes of ASCII
// letters, digits and + - . / = _) or an address-like one (holding both "@" and "."); any other
// word unchanged; an empty word appends nothing.
void quota_word_redact(std::string& out, std::string_view word);

// Redacts every word of the text; separators (Unicode white space and " ' ( ) , : ; < > [ ] { })
// are kept in place.
std::string quota_text_redact(std::string_view text);

// True when the member name, lower-cased in ASCII, is "id" or contains one of the sensitive
// words (token, secret, key, password, email, ... device).
bool quota_sensitive_key(std::string_view name);

// A copy of the value with strings redacted as text and the string or number values of
// sensitive members replaced by "<redacted>"; other values under sensitive names are redacted
// recursively.
nlohmann::json quota_json_redact(const nlohmann::json& value);

// A short redacted excerpt of a body: the redacted compact JSON when the whole body is JSON,
// else the redacted text; trimmed, and cut at a character boundary to at most 200 bytes plus
// "…" when longer.
std::string quota_body_excerpt(std::string_view body);

// The compact JSON text of a value; invalid UTF-8 in its strings is replaced, never thrown on.
std::string json_dump_lossy(const nlohmann::json& value);

}  // namespace qm::quota
