// core/util/utf8.h — UTF-8 as Unicode defines it: strict decoding with a cursor, lossy decoding
// that replaces each maximal ill-formed subpart by U+FFFD, and validation. The one decoder of
// the code; every reader of UTF-8 text goes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';
inline constexpr std::string_view kReplacementText = "\xEF\xBF\xBD";

// What the bytes at one position hold.
enum class Utf8Status : std::uint8_t {
  kScalar,     // a well-formed sequence
  kIllFormed,  // a stray continuation byte, an overlong form, a surrogate, a value above
               // U+10FFFF, a byte that never starts a sequence, or a sequence cut short by a
               // byte that does not continue it
  kTruncated,  // a well-formed start of a sequence that the end of the text cuts off
};

struct Utf8Step {
  Utf8Status status = Utf8Status::kIllFormed;
  // The scalar value for kScalar, U+FFFD otherwise.
  char32_t code = kReplacementCharacter;
  // The bytes the step covers: the whole sequence for kScalar, the maximal ill-formed subpart
  // (what one U+FFFD replaces) otherwise. At least 1.
  std::size_t length = 1;
};

// Decodes the bytes at `at`, which must be before the end of the text.
Utf8Step utf8_step(std::string_view text, std::size_t at);

// Walks a text scalar by scalar, from the start.
class Utf8Cursor {
 public:
  explicit Utf8Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }
  // The byte offset of the next step.
  std::size_t offset() const { return at_; }

  // The next scalar value, advancing past it; nullopt at the end or at ill-formed or truncated
  // bytes, and then the cursor stays where it was.
  std::optional<char32_t> next();
  // The next scalar value, or U+FFFD for a maximal ill-formed subpart; always advances by at
  // least one byte. Must not be called at the end.
  char32_t next_lossy();
  // The step at the cursor without advancing. Must not be called at the end.
  Utf8Step peek() const { return utf8_step(text_, at_); }
  // Moves past the step that peek() returned.
  void skip(const Utf8Step& step) { at_ += step.length; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Number of scalar values; each maximal ill-formed subpart counts as one.
std::size_t count_scalars(std::string_view text);

// The bytes decoded as UTF-8 with each maximal ill-formed subpart replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The longest prefix of at most `max_bytes` bytes that does not end inside a scalar.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// How many scalars of a value an error message echoes: enough to recognise the value, and
// never the whole of one of any size.
inline constexpr std::size_t kEchoedScalars = 64;

// The text when it holds at most `max_scalars` scalars, else its first `max_scalars` scalars
// followed by "…". Each maximal ill-formed subpart counts as one and is kept as it is.
std::string utf8_shortened(std::string_view text, std::size_t max_scalars);

// The last `count` scalars of well-formed text (all of it when it holds fewer): the start is
// found by stepping back over continuation bytes, so it never falls inside a scalar.
std::string_view utf8_suffix(std::string_view text, std::size_t count);

// Appends the UTF-8 form of a scalar value (at most U+10FFFF, no surrogate: the caller checks)
// to any byte container with push_back, so secret text can be built in a zeroing buffer.
template <class Out>
void utf8_append(Out& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace qm
