#include "qm/core/json/json_members_parse.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "qm/core/json/json_wipe.h"
#include "qm/core/util/hex.h"
#include "qm/core/util/secure_text.h"
#include "qm/core/util/utf8.h"

namespace qm::core {
namespace {

using json = nlohmann::json;

// Far below kMaxJsonDepth, so that nothing this reader takes is refused for its depth.
constexpr int kMostDepth = 64;
// Integers of up to 18 digits fit a signed 64-bit integer either way round.
constexpr std::size_t kMostDigits = 18;
// Room made at once for the kept members: as many as a summary's reading of a body holds.
constexpr std::size_t kMembersRoom = 8;

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// One pass over the text. Every reading step answers false on anything it does not take on; a
// value is built only where the caller hands a place for it, so the members passed over are
// checked without a copy of their bytes being made.
class MembersReader {
 public:
  explicit MembersReader(std::string_view text) : text_(text) {}

  // Reads the top-level object, handing each kept member to `kept(index in keep, reader)` while
  // the reader stands before the member's value; false when the text is not taken.
  template <class Kept>
  bool top_object(std::span<const std::string_view> keep, Kept&& kept) {
    skip_space();
    if (!take('{'))
      return false;
    const bool read = members([&](std::string_view member) {
      const auto found = std::find(keep.begin(), keep.end(), member);
      if (found == keep.end())
        return value(nullptr, 1);
      skip_space();
      return kept(static_cast<std::size_t>(found - keep.begin()), *this);
    });
    skip_space();
    return read && at_ == text_.size();
  }

  // The string before the reader as a view: of the text itself when it holds no escape, else
  // of its decoded form appended to `decoded`, made on the first escaped string with room for
  // the whole text, so that it never grows and its views stay where they are (a decoded text
  // is never longer than its escaped form).
  std::optional<std::string_view> string_view_into(std::unique_ptr<std::string>& decoded) {
    return string_view_or_decoded([&]() -> std::string& {
      if (!decoded) {
        decoded = std::make_unique<std::string>();
        decoded->reserve(text_.size());
      }
      return *decoded;
    });
  }

  // The string before the reader as a view of the text itself when it holds no escape, else
  // decoded onto the end of the buffer `buffer()` answers, as a view of what was added there.
  template <class Buffer>
  std::optional<std::string_view> string_view_or_decoded(Buffer&& buffer) {
    const std::size_t start = at_;
    bool escaped = false;
    if (!string(nullptr, &escaped))
      return std::nullopt;
    if (!escaped)
      return text_.substr(start + 1, at_ - start - 2);
    std::string& into = buffer();
    const std::size_t from = into.size();
    at_ = start;
    (void)string(&into, nullptr);  // taken once already
    return std::string_view(into).substr(from);
  }

  bool at_string() const { return !at_end() && peek() == '"'; }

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
          return string(nullptr, nullptr);
        std::string text;
        if (!string(&text, nullptr))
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
    std::string decoded;  // a name that holds an escape
    for (;;) {
      skip_space();
      const std::optional<std::string_view> name = name_view(decoded);
      if (!name)
        return false;
      skip_space();
      if (!take(':') || !member(*name))
        return false;
      skip_space();
      if (take('}'))
        return true;
      if (!take(','))
        return false;
    }
  }

  // A member's name as a view of the text itself, or of its decoded form in `decoded` when it
  // holds an escape: names are short and plain as a rule, and a copy of each would be made
  // only to be compared.
  std::optional<std::string_view> name_view(std::string& decoded) {
    return string_view_or_decoded([&]() -> std::string& {
      decoded.clear();
      return decoded;
    });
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
    const bool read = members([&](std::string_view name) {
      if (out == nullptr)
        return value(nullptr, depth);
      json slot;
      if (!value(&slot, depth))
        return false;
      made[std::string(name)] = std::move(slot);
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

  // A string from its opening quote; its decoded text is appended to `out` when given, and
  // `escaped` (when given) is set when the string holds an escape.
  bool string(std::string* out, bool* escaped) {
    if (!take('"'))
      return false;
    for (;;) {
      const std::size_t run = at_;
      at_ = plain_run_end(at_);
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
        if (escaped != nullptr)
          *escaped = true;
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

  // Where the run of bytes a string holds as they are (printable ASCII other than the quote and
  // the backslash) ends, from `at`. Eight bytes are tested at once: bodies are mostly such runs.
  std::size_t plain_run_end(std::size_t at) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto has_zero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    while (std::endian::native == std::endian::little && at + 8 <= text_.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text_.data() + at, 8);
      // A byte's high bit marks it when it is 0x80 or above, below 0x20, '"' or '\\'; the
      // lowest marked byte is exact, whatever the borrows do above it.
      const std::uint64_t special = (word & kHighs) | ((word - 0x20 * kOnes) & ~word & kHighs) |
                                    has_zero(word ^ ('"' * kOnes)) |
                                    has_zero(word ^ ('\\' * kOnes));
      if (special != 0)
        return at + static_cast<std::size_t>(std::countr_zero(special) / 8);
      at += 8;
    }
    while (at < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
        break;
      ++at;
    }
    return at;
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

JsonPlainMembers::~JsonPlainMembers() {
  clear();
}

void JsonPlainMembers::clear() {
  // A string member's value is null and holds nothing to wipe.
  for (Member& member : members_)
    if (!member.value.is_null())
      json_wipe(member.value);
  members_.clear();
  if (decoded_) {
    secure_zero_text(*decoded_);
    decoded_.reset();
  }
}

std::optional<std::string_view> JsonPlainMembers::text(std::string_view name) const {
  for (const Member& member : members_)
    if (member.name == name)
      return member.text;
  return std::nullopt;
}

const json* JsonPlainMembers::value(std::string_view name) const {
  for (const Member& member : members_)
    if (member.name == name)
      return member.text ? nullptr : &member.value;
  return nullptr;
}

JsonPlainMembers::Member& JsonPlainMembers::slot(std::string_view name) {
  for (Member& member : members_) {
    if (member.name == name) {
      json_wipe(member.value);
      member.text.reset();
      return member;
    }
  }
  return members_.emplace_back(Member{name, std::nullopt, nullptr});
}

bool json_read_members_into(JsonPlainMembers& read, std::string_view text,
                            std::span<const std::string_view> keep) {
  read.clear();
  read.members_.reserve(std::min(keep.size(), kMembersRoom));
  MembersReader reader(text);
  return reader.top_object(keep, [&](std::size_t index, MembersReader& at) {
    JsonPlainMembers::Member& member = read.slot(keep[index]);
    if (!at.at_string())
      return at.value(&member.value, 1);
    member.text = at.string_view_into(read.decoded_);
    return member.text.has_value();
  });
}

std::optional<JsonPlainMembers> json_read_members(std::string_view text,
                                                  std::span<const std::string_view> keep) {
  JsonPlainMembers read;
  if (!json_read_members_into(read, text, keep))
    return std::nullopt;
  return read;
}

}  // namespace qm::core
