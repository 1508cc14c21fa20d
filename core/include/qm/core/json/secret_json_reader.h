// core/json/secret_json_reader.h — a strict pull reader of JSON text whose strings are secrets
// (private keys, tokens): every string it reads lands in a zeroing buffer, skipped values'
// strings included, so no copy lingers in a buffer nobody wipes. The caller walks its own record
// shape with it; failures name the fault and its byte offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::core {

// A reading failure: "<what> at byte <offset>".
struct SecretJsonFault {
  std::string text;
};

template <class T>
using SecretJsonResult = Result<T, SecretJsonFault>;

class SecretJsonReader {
 public:
  // Objects and arrays nested deeper than this inside a skipped value are refused, so a hostile
  // text cannot exhaust the stack.
  static constexpr int kMaxDepth = 64;

  explicit SecretJsonReader(std::string_view text) : text_(text) {}

  // A fault at the current position.
  SecretJsonFault fail(std::string_view what) const;

  // Skips white space (space, tab, CR, LF).
  void skip_space();
  // Whether the next character after white space is `c`; consumes nothing else.
  bool peek(char c);
  // Consumes `c` after white space when it is next.
  bool eat(char c);
  // Whether the whole text has been read, white space after the value aside.
  bool at_end();

  // A string: raw control characters, bad escapes, lone surrogates and ill-formed UTF-8 fail.
  SecretJsonResult<SecretString> string();
  // A string that is no secret (a member name, an id), in an ordinary buffer.
  SecretJsonResult<std::string> plain_string();
  SecretJsonResult<bool> boolean();
  // An integer in the signed 64-bit range; a fraction or an exponent fails.
  SecretJsonResult<std::int64_t> i64();
  // Skips any one value; its strings are read into wiped buffers as well.
  SecretJsonResult<void> skip(int depth = 0);

  // Walks one record of `names.size()` members, all required: its array form hands each value to
  // `member(index)` in order; its object form hands the known names to `member(index)`, skips
  // the others with their values, and fails on a repeated or a missing member.
  template <class Member>
  SecretJsonResult<void> record(std::span<const std::string_view> names, Member&& member);

 private:
  bool literal(std::string_view word);
  std::optional<std::uint32_t> hex4();
  // The span of a JSON number at the position, or empty when there is none.
  std::string_view number_text(bool& integral);
  // The index of a member name among the names; names.size() when unknown.
  SecretJsonResult<std::size_t> member_index(std::span<const std::string_view> names);

  std::string_view text_;
  std::size_t pos_ = 0;
};

template <class Member>
SecretJsonResult<void> SecretJsonReader::record(std::span<const std::string_view> names,
                                                Member&& member) {
  const std::size_t count = names.size();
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
      QM_TRY_ASSIGN(const std::size_t index, member_index(names));
      if (index == count) {
        QM_TRY(skip());
        continue;
      }
      if (seen[index])
        return fail("duplicate field `" + std::string(names[index]) + "`");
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

}  // namespace qm::core
