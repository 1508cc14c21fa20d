/*
 * Reads JSON in place through the cursor pos_ and decodes strings into SecretString, with no
 * document tree in between. Callers follow the order of the text: eat or peek for punctuation,
 * member_index for a name and its colon, then a typed reader or skip for the value. These pass
 * over leading whitespace themselves, while literal and hex4 start exactly at pos_. Failures carry
 * the byte offset that pos_ had reached.
 */
#include "qm/core/json/secret_json_reader.h"

#include <optional>

#include "qm/core/util/hex.h"
#include "qm/core/util/text.h"
#include "qm/core/util/utf8.h"

namespace qm::core {

SecretJsonFault SecretJsonReader::fail(std::string_view what) const {
  return {std::string(what) + " at byte " + std::to_string(pos_)};
}

void SecretJsonReader::skip_space() {
  while (pos_ < text_.size() &&
         (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
    ++pos_;
}

// Moves past whitespace even when the answer is no, but leaves the character itself for eat or a
// value reader.
bool SecretJsonReader::peek(char c) {
  skip_space();
  return pos_ < text_.size() && text_[pos_] == c;
}

bool SecretJsonReader::eat(char c) {
  if (!peek(c))
    return false;
  ++pos_;
  return true;
}

// Meant for after the outermost value, where false means that more text follows it.
bool SecretJsonReader::at_end() {
  skip_space();
  return pos_ == text_.size();
}

bool SecretJsonReader::literal(std::string_view word) {
  // substr clips at the end of the text, so a cut-off word such as tru simply fails to match and
  // pos_ stays put.
  if (text_.substr(pos_, word.size()) != word)
    return false;
  pos_ += word.size();
  return true;
}

std::optional<std::uint32_t> SecretJsonReader::hex4() {
  // pos_ never passes the size, so the subtraction cannot wrap.
  if (text_.size() - pos_ < 4)
    return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int d = hex_digit_value(text_[pos_ + i]);
    if (d < 0)
      return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  // Moved only once all four digits are good. For 00e9 the value goes 0, 0, 14, then 14 * 16 + 9 =
  // 233.
  pos_ += 4;
  return v;
}

namespace {

// The character a one-letter escape stands for, or nothing for a letter JSON has no escape for.
std::optional<char> escaped_char(char e) {
  switch (e) {
    case '"':
    case '\\':
    case '/':
      return e;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

}  // namespace

SecretJsonResult<SecretString> SecretJsonReader::string() {
  if (!eat('"'))
    return fail("expected a string");
  SecretString out;
  while (true) {
    if (pos_ >= text_.size())
      return fail("unterminated string");
    const char c = text_[pos_++];
    if (c == '"')
      break;
    // JSON allows control characters in a string only in escaped form.
    if (static_cast<unsigned char>(c) < 0x20)
      return fail("control character in string");
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (pos_ >= text_.size())
      return fail("unterminated escape");
    const char e = text_[pos_++];
    if (e != 'u') {
      const std::optional<char> plain = escaped_char(e);
      if (!plain)
        return fail("bad escape");
      out.push_back(*plain);
      continue;
    }
    auto hi = hex4();
    if (!hi)
      return fail("bad \\u escape");
    std::uint32_t cp = *hi;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (!literal("\\u"))
        return fail("lone surrogate");
      auto lo = hex4();
      if (!lo || *lo < 0xDC00 || *lo > 0xDFFF)
        return fail("lone surrogate");
      // Joins the halves: d83d and de00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return fail("lone surrogate");
    }
    utf8_append(out, static_cast<char32_t>(cp));
  }
  // Raw bytes were copied one at a time without a look at their encoding, so the check has to wait
  // for the whole string.
  if (!is_valid_utf8(out.view()))
    return fail("string is not UTF-8");
  return out;
}

SecretJsonResult<std::string> SecretJsonReader::plain_string() {
  QM_TRY_ASSIGN(const SecretString s, string());
  // The returned copy is an ordinary std::string, so this is for text that need not be kept in a
  // SecretString.
  return std::string(s.view());
}

SecretJsonResult<bool> SecretJsonReader::boolean() {
  skip_space();
  if (literal("true"))
    return true;
  if (literal("false"))
    return false;
  return fail("expected true or false");
}

// Matches the JSON number grammar and returns the matched slice without converting it. When
// nothing matches, the view is empty and pos_ is back at the first character. integral turns false
// at a fraction or an exponent.
std::string_view SecretJsonReader::number_text(bool& integral) {
  skip_space();
  const std::size_t start = pos_;
  auto digits = [&] {
    const std::size_t from = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
      ++pos_;
    return pos_ - from;
  };
  integral = true;
  if (pos_ < text_.size() && text_[pos_] == '-')
    ++pos_;
  const std::size_t int_start = pos_;
  const std::size_t n = digits();
  // At least one digit is needed, and a leading zero must stand alone: 0 and -0 pass, 012 does
  // not.
  if (n == 0 || (n > 1 && text_[int_start] == '0')) {
    pos_ = start;
    return {};
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integral = false;
    ++pos_;
    if (digits() == 0) {
      pos_ = start;
      return {};
    }
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
      ++pos_;
    if (digits() == 0) {
      pos_ = start;
      return {};
    }
  }
  return text_.substr(start, pos_ - start);
}

SecretJsonResult<std::int64_t> SecretJsonReader::i64() {
  bool integral = false;
  const std::string_view t = number_text(integral);
  // Goes by the spelling, not the value: 1.0 and 1e3 are refused although they are whole numbers.
  if (t.empty() || !integral)
    return fail("expected an integer");
  const std::optional<std::int64_t> value = read_decimal<std::int64_t>(t);
  if (!value)
    return fail("integer out of range");
  return *value;
}

// Checks and passes over one value of whatever type, calling itself with depth + 1 for nested
// ones. The depth limit bounds the recursion, so deeply nested input ends in a failure instead of
// exhausting the stack.
SecretJsonResult<void> SecretJsonReader::skip(int depth) {
  if (depth > kMaxDepth)
    return fail("nesting too deep");
  skip_space();
  if (pos_ >= text_.size())
    return fail("expected a value");
  const char c = text_[pos_];
  if (c == '"') {
    QM_TRY(string());
    return {};
  }
  if (c == '{' || c == '[') {
    const bool object = c == '{';
    ++pos_;
    // The empty container has to be handled here, since the loop below demands at least one entry.
    if (eat(object ? '}' : ']'))
      return {};
    do {
      if (object) {
        QM_TRY(string());
        if (!eat(':'))
          return fail("expected ':'");
      }
      // After a comma another entry is required, so [1,] fails here with "expected a value".
      QM_TRY(skip(depth + 1));
    } while (eat(','));
    if (!eat(object ? '}' : ']'))
      return fail(object ? "expected '}'" : "expected ']'");
    return {};
  }
  if (literal("true") || literal("false") || literal("null"))
    return {};
  bool integral = false;
  if (number_text(integral).empty())
    return fail("expected a value");
  return {};
}

// Reads a member's name and colon and leaves pos_ before the value, which the caller must then
// read or skip. The result indexes names; names.size() stands for a name that is not listed.
// Repeated members are not detected: each occurrence gives the same index.
SecretJsonResult<std::size_t> SecretJsonReader::member_index(
    std::span<const std::string_view> names) {
  QM_TRY_ASSIGN(const std::string name, plain_string());
  if (!eat(':'))
    return fail("expected ':'");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name)
      return i;
  }
  return names.size();
}

}  // namespace qm::core
