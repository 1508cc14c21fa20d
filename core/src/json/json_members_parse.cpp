#include "qm/core/json/json_members_parse.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "qm/core/util/hex.h"
#include "qm/core/util/utf8.h"

namespace qm::core {
namespace {

using json = nlohmann::json;

// Far below kMaxJsonDepth, so that nothing this reader takes is refused for its depth.
constexpr int kMostDepth = 64;
// Integers of up to 18 digits fit a signed 64-bit integer either way round.
constexpr std::size_t kMostDigits = 18;

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One pass over the text. Every reading step answers false on anything it does not take on; a
// value is built only where the caller hands a place for it, so the members passed over are
// checked without a copy of their bytes being made.
class MembersReader {
 public:
  explicit MembersReader(std::string_view text) : text_(text) {}

  std::optional<json> top_object(std::span<const std::string_view> keep) {
    json out = json::object();
    skip_space();
    if (!take('{'))
      return std::nullopt;
    const bool read = members([&](std::string& member) {
      const bool kept = std::find(keep.begin(), keep.end(), member) != keep.end();
      if (!kept)
        return value(nullptr, 1);
      json slot;
      if (!value(&slot, 1))
        return false;
      out[member] = std::move(slot);
      return true;
    });
    skip_space();
    if (!read || at_ != text_.size())
      return std::nullopt;
    return out;
  }

 private:
  bool at_end() const { return at_ >= text_.size(); }
  char peek() const { return text_[at_]; }

  void skip_space() {
    while (!at_end() && is_json_space(peek()))
      ++at_;
  }

  bool take(char c) {
    if (at_end() || peek() != c)
      return false;
    ++at_;
    return true;
  }

  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word)
      return false;
    at_ += word.size();
    return true;
  }

  // The members of an object whose "{" is taken, through its "}"; `member` is called with each
  // name while the reader stands before the member's value.
  template <class Member>
  bool members(Member&& member) {
    skip_space();
    if (take('}'))
      return true;
    std::string name;
    for (;;) {
      skip_space();
      name.clear();
      if (!string(&name))
        return false;
      skip_space();
      if (!take(':') || !member(name))
        return false;
      skip_space();
      if (take('}'))
        return true;
      if (!take(','))
        return false;
    }
  }

  bool value(json* out, int depth) {
    skip_space();
    if (at_end())
      return false;
    switch (peek()) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        if (out == nullptr)
          return string(nullptr);
        std::string text;
        if (!string(&text))
          return false;
        *out = std::move(text);
        return true;
      }
      case 't':
        return literal("true", out, json(true));
      case 'f':
        return literal("false", out, json(false));
      case 'n':
        return literal("null", out, json(nullptr));
      default:
        return number(out);
    }
  }

  bool literal(std::string_view word, json* out, json made) {
    if (!take_word(word))
      return false;
    if (out != nullptr)
      *out = std::move(made);
    return true;
  }

  bool object(json* out, int depth) {
    if (depth > kMostDepth)
      return false;
    ++at_;  // '{'
    json made = json::object();
    const bool read = members([&](std::string& name) {
      if (out == nullptr)
        return value(nullptr, depth);
      json slot;
      if (!value(&slot, depth))
        return false;
      made[name] = std::move(slot);
      return true;
    });
    if (read && out != nullptr)
      *out = std::move(made);
    return read;
  }

  bool array(json* out, int depth) {
    if (depth > kMostDepth)
      return false;
    ++at_;  // '['
    json made = json::array();
    skip_space();
    if (take(']')) {
      if (out != nullptr)
        *out = std::move(made);
      return true;
    }
    for (;;) {
      if (out == nullptr) {
        if (!value(nullptr, depth))
          return false;
      } else {
        json element;
        if (!value(&element, depth))
          return false;
        made.push_back(std::move(element));
      }
      skip_space();
      if (take(']'))
        break;
      if (!take(','))
        return false;
    }
    if (out != nullptr)
      *out = std::move(made);
    return true;
  }

  // -?(0|[1-9][0-9]*) with at most kMostDigits digits; fractions and exponents are left to the
  // full parser. "-0" is held as -0.0, as json_parse holds it.
  bool number(json* out) {
    const bool negative = take('-');
    const std::size_t start = at_;
    std::uint64_t magnitude = 0;
    while (!at_end() && peek() >= '0' && peek() <= '9') {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(peek() - '0');
      ++at_;
    }
    const std::size_t digits = at_ - start;
    if (digits == 0 || digits > kMostDigits || (digits > 1 && text_[start] == '0'))
      return false;
    if (!at_end() && (peek() == '.' || peek() == 'e' || peek() == 'E'))
      return false;
    if (out == nullptr)
      return true;
    if (!negative)
      *out = magnitude;
    else if (magnitude == 0)
      *out = -0.0;
    else
      *out = -static_cast<std::int64_t>(magnitude);
    return true;
  }

  // A string from its opening quote; its decoded text is appended to `out` when given.
  bool string(std::string* out) {
    if (!take('"'))
      return false;
    for (;;) {
      const std::size_t run = at_;
      while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
          break;
        ++at_;
      }
      if (out != nullptr)
        out->append(text_.substr(run, at_ - run));
      if (at_end())
        return false;
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20)
        return false;
      if (c == '\\') {
        if (!escape(out))
          return false;
        continue;
      }
      const Utf8Step step = utf8_step(text_, at_);
      if (step.status != Utf8Status::kScalar)
        return false;
      if (out != nullptr)
        out->append(text_.substr(at_, step.length));
      at_ += step.length;
    }
  }

  bool hex4(char32_t& unit) {
    if (at_ + 4 > text_.size())
      return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit_value(text_[at_++]);
      if (digit < 0)
        return false;
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }

  // An escape from its backslash; a \u escape of a high surrogate must be followed by one of a
  // low surrogate, and a low surrogate never stands alone.
  bool escape(std::string* out) {
    ++at_;  // '\\'
    if (at_end())
      return false;
    const char c = text_[at_++];
    char plain = 0;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        plain = c;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        return unicode_escape(out);
      default:
        return false;
    }
    if (out != nullptr)
      out->push_back(plain);
    return true;
  }

  bool unicode_escape(std::string* out) {
    char32_t unit = 0;
    if (!hex4(unit) || (unit >= 0xDC00 && unit <= 0xDFFF))
      return false;
    char32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = 0;
      if (!take('\\') || !take('u') || !hex4(low) || low < 0xDC00 || low > 0xDFFF)
        return false;
      cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    if (out != nullptr)
      utf8_append(*out, cp);
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<json> json_parse_members(std::string_view text,
                                       std::span<const std::string_view> keep) {
  return MembersReader(text).top_object(keep);
}

}  // namespace qm::core
