/*
 * Replaces long tokens, addresses and the values of sensitive members with kRedacted. A body that
 * parses as JSON is walked member by member, and its strings are also checked word by word; other
 * text gets the word check alone. The excerpt is cut only after redaction, because a token cut
 * short could fall below the length threshold and stay readable.
 */
#include "qm/quota/redact.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"

namespace qm::quota {
namespace {

constexpr std::size_t kTokenMinBytes = 32;
// '=' is not a separator, so name=value stays one word and the name counts towards the 32 bytes.
constexpr std::string_view kSeparatorsAscii = "\"'(),:;<>[]{}";
// Matched anywhere inside the lower-cased name, so "accessToken" and "org_id" both hit. Entries
// must be lower case.
constexpr std::array<std::string_view, 20> kSensitiveWords = {
    "token",     "secret",  "key",       "password", "email",    "phone",    "mobile",
    "account",   "user_id", "userid",    "uid",      "nickname", "username", "display_name",
    "full_name", "avatar",  "global_id", "org",      "session",  "device"};

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.' || c == '/' || c == '=' || c == '_';
}

bool is_separator(char32_t c) {
  // The range test must come first: cast to char, U+0122 would turn into 0x22, a quotation mark.
  if (c < 0x80 && kSeparatorsAscii.find(static_cast<char>(c)) != std::string_view::npos) {
    return true;
  }
  return is_white_space(c);
}

std::string cut_excerpt(std::string_view text) {
  if (text.size() <= kExcerptLimit)
    return std::string(text);
  // The limit counts bytes of text; the ellipsis comes on top of it.
  std::string out(utf8_prefix(text, kExcerptLimit));
  out += "…";
  return out;
}

}  // namespace

void quota_word_redact(std::string& out, std::string_view word) {
  if (word.empty())
    return;
  // A single byte outside the token alphabet, such as one from a Chinese character, keeps a long
  // word readable.
  const bool token_like =
      word.size() >= kTokenMinBytes && std::all_of(word.begin(), word.end(), is_token_char);
  const bool address_like =
      word.find('@') != std::string_view::npos && word.find('.') != std::string_view::npos;
  if (token_like || address_like) {
    out += kRedacted;
  } else {
    out += word;
  }
}

std::string quota_text_redact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t word_start = 0;
  Utf8Cursor cursor(text);
  while (!cursor.at_end()) {
    const std::size_t char_start = cursor.offset();
    // Reading moves the cursor, which is why char_start is saved before this call.
    if (!is_separator(cursor.next_lossy()))
      continue;
    quota_word_redact(out, text.substr(word_start, char_start - word_start));
    out += text.substr(char_start, cursor.offset() - char_start);
    word_start = cursor.offset();
  }
  // The last word has no separator after it; if the text ended in one, this piece is empty and
  // adds nothing.
  quota_word_redact(out, text.substr(word_start));
  return out;
}

bool quota_sensitive_key(std::string_view name) {
  const std::string lower = ascii_lower(name);
  // Compared whole, since "id" as a fragment would also hit names like "width".
  if (lower == "id")
    return true;
  return std::any_of(kSensitiveWords.begin(), kSensitiveWords.end(),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

nlohmann::json quota_json_redact(const nlohmann::json& value) {
  if (value.is_string())
    return quota_text_redact(value.get_ref<const std::string&>());
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : value)
      out.push_back(quota_json_redact(element));
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, member] : value.items()) {
      // Objects and arrays under a sensitive name are walked instead of replaced, so their
      // structure survives and inner names are judged one by one. Booleans and null stay as they
      // are.
      if (quota_sensitive_key(name) && (member.is_string() || member.is_number())) {
        out[name] = kRedacted;
      } else {
        out[name] = quota_json_redact(member);
      }
    }
    return out;
  }
  return value;
}

std::string json_dump_lossy(const nlohmann::json& value) {
  // With the default handler, dump throws on invalid UTF-8; this one writes replacement
  // characters.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string quota_body_excerpt(std::string_view body) {
  const auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  const std::string redacted =
      parsed.is_discarded() ? quota_text_redact(body) : json_dump_lossy(quota_json_redact(parsed));
  return cut_excerpt(trim_white_space(redacted));
}

}  // namespace qm::quota
