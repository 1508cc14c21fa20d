// The cache payload's writer and its strict reader. The reader is a small recursive-descent
// parser of its own rather than a JSON library's, because the texts it reads hold private keys
// and every copy of them must land in a buffer that is wiped.
#include "qm/app/ssh_agent/cache_payload.h"

#include <limits>
#include <optional>

#include "qm/core/json/json_fields.h"
#include "qm/core/util/sha256.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"

namespace qm::app {
namespace {

void write_keys(core::JsonWriter& w, const std::vector<CachedKey>& keys) {
  w.begin_array();
  for (const CachedKey& k : keys) {
    w.begin_object();
    core::json_field_string(w, "id", k.id);
    core::json_field_string(w, "name", k.name);
    core::json_field_string(w, "fingerprint", k.fingerprint);
    core::json_field_string(w, "public_key", k.public_key);
    core::json_field_string(w, "private_key", k.private_key.view());
    core::json_field_bool(w, "confirm", k.confirm);
    core::json_field_bool(w, "from_group", k.from_group);
    w.end_object();
  }
  w.end_array();
}

// Nesting deeper than this in a skipped value is refused, so a hostile file cannot exhaust the
// stack.
constexpr int kMaxDepth = 64;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<CachePayload, std::string> payload() {
    ws();
    auto p = read_payload();
    if (!p.ok())
      return std::move(p).error().text;
    ws();
    if (pos_ != text_.size())
      return fail("trailing characters").text;
    return std::move(p).value();
  }

 private:
  struct Fail {
    std::string text;
  };

  Fail fail(std::string_view what) const {
    return {std::string(what) + " at byte " + std::to_string(pos_)};
  }
  void ws() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }
  bool peek(char c) {
    ws();
    return pos_ < text_.size() && text_[pos_] == c;
  }
  bool eat(char c) {
    if (!peek(c))
      return false;
    ++pos_;
    return true;
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word)
      return false;
    pos_ += word.size();
    return true;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  }
  std::optional<std::uint32_t> hex4() {
    if (text_.size() - pos_ < 4)
      return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hex(text_[pos_ + i]);
      if (d < 0)
        return std::nullopt;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    pos_ += 4;
    return v;
  }
  // A string into a zeroing buffer; raw control characters and bad escapes fail.
  Result<SecretString, Fail> string() {
    if (!eat('"'))
      return fail("expected a string");
    SecretString out;
    while (true) {
      if (pos_ >= text_.size())
        return fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"')
        break;
      if (static_cast<unsigned char>(c) < 0x20)
        return fail("control character in string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size())
        return fail("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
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
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return fail("lone surrogate");
          }
          utf8_append(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          return fail("bad escape");
      }
    }
    if (!is_valid_utf8(out.view()))
      return fail("string is not UTF-8");
    return out;
  }

  Result<std::string, Fail> plain_string() {
    auto s = string();
    if (!s.ok())
      return std::move(s).error();
    return std::string(s->view());
  }

  Result<bool, Fail> boolean() {
    ws();
    if (literal("true"))
      return true;
    if (literal("false"))
      return false;
    return fail("expected true or false");
  }

  // The span of a JSON number at the position, or empty when there is none.
  std::string_view number_text(bool& integral) {
    ws();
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

  Result<std::int64_t, Fail> i64() {
    bool integral = false;
    const std::string_view t = number_text(integral);
    if (t.empty() || !integral)
      return fail("expected an integer");
    const bool negative = t.front() == '-';
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    std::uint64_t v = 0;
    for (char c : t.substr(negative ? 1 : 0)) {
      const auto d = static_cast<std::uint64_t>(c - '0');
      if (v > (limit - d) / 10)
        return fail("integer out of range");
      v = v * 10 + d;
    }
    if (negative)
      return v == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                           : -static_cast<std::int64_t>(v);
    return static_cast<std::int64_t>(v);
  }

  // Skips any value (an unknown member's); its strings are read into wiped buffers as well.
  Result<void, Fail> skip(int depth) {
    if (depth > kMaxDepth)
      return fail("nesting too deep");
    ws();
    if (pos_ >= text_.size())
      return fail("expected a value");
    const char c = text_[pos_];
    if (c == '"') {
      auto s = string();
      if (!s.ok())
        return std::move(s).error();
      return {};
    }
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      ++pos_;
      if (eat(object ? '}' : ']'))
        return {};
      do {
        if (object) {
          auto name = string();
          if (!name.ok())
            return std::move(name).error();
          if (!eat(':'))
            return fail("expected ':'");
        }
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

  // Walks one record: its array form hands each value to `member(index)`, its object form hands
  // the known names to `member(index)` and skips the others. `count` members, all required.
  template <class Member>
  Result<void, Fail> record(const std::string_view* names, std::size_t count, Member&& member) {
    ws();
    if (eat('[')) {
      std::size_t n = 0;
      if (!eat(']')) {
        do {
          if (n == count)
            return fail("too many elements");
          QM_TRY(member(n));
          ++n;
        } while (eat(','));
        if (!eat(']'))
          return fail("expected ']'");
      }
      if (n != count)
        return fail("too few elements");
      return {};
    }
    if (!eat('{'))
      return fail("expected an object");
    std::vector<bool> seen(count, false);
    if (!eat('}')) {
      do {
        auto name = plain_string();
        if (!name.ok())
          return std::move(name).error();
        if (!eat(':'))
          return fail("expected ':'");
        std::size_t index = count;
        for (std::size_t i = 0; i < count; ++i) {
          if (names[i] == *name)
            index = i;
        }
        if (index == count) {
          QM_TRY(skip(0));
          continue;
        }
        if (seen[index])
          return fail("duplicate field `" + *name + "`");
        seen[index] = true;
        QM_TRY(member(index));
      } while (eat(','));
      if (!eat('}'))
        return fail("expected '}'");
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (!seen[i])
        return fail("missing field `" + std::string(names[i]) + "`");
    }
    return {};
  }

  template <class T>
  static Result<void, Fail> into(Result<T, Fail> r, T& slot) {
    if (!r.ok())
      return std::move(r).error();
    slot = std::move(r).value();
    return {};
  }

  Result<CachedKey, Fail> cached_key() {
    static constexpr std::string_view kNames[] = {
        "id", "name", "fingerprint", "public_key", "private_key", "confirm", "from_group"};
    CachedKey k;
    QM_TRY(record(kNames, 7, [&](std::size_t i) -> Result<void, Fail> {
      switch (i) {
        case 0:
          return into(plain_string(), k.id);
        case 1:
          return into(plain_string(), k.name);
        case 2:
          return into(plain_string(), k.fingerprint);
        case 3:
          return into(plain_string(), k.public_key);
        case 4:
          return into(string(), k.private_key);
        case 5:
          return into(boolean(), k.confirm);
        default:
          return into(boolean(), k.from_group);
      }
    }));
    return k;
  }

  Result<std::vector<CachedKey>, Fail> key_list() {
    if (!eat('['))
      return fail("expected an array");
    std::vector<CachedKey> keys;
    if (eat(']'))
      return keys;
    do {
      auto k = cached_key();
      if (!k.ok())
        return std::move(k).error();
      keys.push_back(std::move(k).value());
    } while (eat(','));
    if (!eat(']'))
      return fail("expected ']'");
    return keys;
  }

  Result<CachePayload, Fail> read_payload() {
    static constexpr std::string_view kNames[] = {"saved_at", "keys"};
    CachePayload p;
    QM_TRY(record(kNames, 2, [&](std::size_t i) -> Result<void, Fail> {
      return i == 0 ? into(i64(), p.saved_at) : into(key_list(), p.keys);
    }));
    return p;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

SecretString cached_key_list_json(const std::vector<CachedKey>& keys) {
  core::JsonWriter w(core::JsonLayout::kCompact, core::JsonBuffer::kZeroing);
  write_keys(w, keys);
  return w.take_secret();
}

SecretString cache_payload_json(const CachePayload& payload) {
  core::JsonWriter w(core::JsonLayout::kCompact, core::JsonBuffer::kZeroing);
  w.begin_object();
  core::json_field_i64(w, "saved_at", payload.saved_at);
  w.key("keys");
  write_keys(w, payload.keys);
  w.end_object();
  return w.take_secret();
}

std::array<std::uint8_t, 32> cached_key_digest(const std::vector<CachedKey>& keys) {
  const SecretString text = cached_key_list_json(keys);
  return sha256(text.bytes());
}

Result<CachePayload, std::string> cache_payload_read(std::string_view text) {
  return Reader(text).payload();
}

std::shared_ptr<const LoadedCache> loaded_cache_of(CachePayload payload) {
  auto loaded = std::make_shared<LoadedCache>();
  loaded->digest = cached_key_digest(payload.keys);
  loaded->saved_at = payload.saved_at;
  for (CachedKey& k : payload.keys) {
    auto key = ssh::PublicKey::from_line(k.public_key);
    if (!key.ok())
      continue;
    loaded->keys.push_back({std::move(k), std::move(key).value()});
  }
  return loaded;
}

}  // namespace qm::app
