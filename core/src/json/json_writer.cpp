/*
 * Streams JSON text into one of two buffers, plain or wiped, chosen at construction. Value methods
 * go through before_value, which writes the comma and indentation owed; key does that work for a
 * member and sets key_pending_, so that the value after it adds no separator. levels_ holds one
 * entry per open container with its member count, which is why begin and end calls must pair up in
 * order. The result is viewed with text, or handed out by take or take_secret.
 */
#include "qm/core/json/json_writer.h"

#include <array>
#include <cassert>
#include <charconv>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_number.h"
#include "qm/core/util/unicode.h"

namespace qm::core {
namespace {

constexpr std::size_t kInitialCapacity = 128;
constexpr std::string_view kIndentUnit = "  ";

// The escape of each byte below 0x20, or nothing when the byte is copied as it is.
std::string_view short_escape(char c) {
  switch (c) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    // The empty result sends put_escaped to the six-character form, as for byte 0x01.
    default:
      return {};
  }
}

bool needs_escape(char c) {
  // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as a control
  // character without the cast.
  return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

}  // namespace

JsonWriter::JsonWriter(JsonLayout layout, JsonBuffer buffer)
    : layout_(layout), buffer_kind_(buffer) {
  if (buffer_kind_ == JsonBuffer::kZeroing)
    zeroing_.reserve(kInitialCapacity);  // beyond the small-string buffer, so the allocator wipes
  else
    plain_.reserve(kInitialCapacity);
}

JsonWriter::~JsonWriter() {
  if (buffer_kind_ == JsonBuffer::kZeroing) {
    // Growing the string to its capacity brings the bytes past its current end within reach of the
    // wipe below, without a reallocation.
    zeroing_.resize(zeroing_.capacity());
    secure_zero(zeroing_.data(), zeroing_.size());
  }
}

void JsonWriter::put(std::string_view bytes) {
  if (buffer_kind_ == JsonBuffer::kZeroing)
    zeroing_.append(bytes);
  else
    plain_.append(bytes);
}

void JsonWriter::put(char c) {
  if (buffer_kind_ == JsonBuffer::kZeroing)
    zeroing_.push_back(c);
  else
    plain_.push_back(c);
}

// One unit is two spaces, so a depth of 2 gives a line break and four spaces.
void JsonWriter::newline_and_indent(std::size_t depth) {
  put('\n');
  for (std::size_t i = 0; i < depth; ++i)
    put(kIndentUnit);
}

// Called once before each value. After a key the separator is already written, and at the top
// level none is owed. In the array [1,2] the first element finds count 0 and gets no comma, the
// second finds count 1 and gets one.
void JsonWriter::before_value() {
  if (key_pending_) {
    key_pending_ = false;
    return;
  }
  if (levels_.empty())
    return;
  Level& level = levels_.back();
  assert(!level.is_object && "a member value needs its name first");
  if (level.count++ > 0)
    put(',');
  if (layout_ == JsonLayout::kPretty)
    newline_and_indent(levels_.size());
}

void JsonWriter::key(std::string_view name) {
  assert(!levels_.empty() && levels_.back().is_object && !key_pending_);
  Level& level = levels_.back();
  if (level.count++ > 0)
    put(',');
  if (layout_ == JsonLayout::kPretty)
    newline_and_indent(levels_.size());
  put_escaped(name);
  put(layout_ == JsonLayout::kPretty ? std::string_view(": ") : std::string_view(":"));
  // Tells the next before_value to write nothing, since the comma, the indentation and the colon
  // are out already.
  key_pending_ = true;
}

void JsonWriter::open(char bracket, bool is_object) {
  before_value();
  put(bracket);
  levels_.push_back({is_object, 0});
}

void JsonWriter::close(char bracket, bool is_object) {
  assert(!levels_.empty() && levels_.back().is_object == is_object && !key_pending_);
  (void)is_object;
  // Read before the pop, because the level goes away with it. An empty container stays on one
  // line, as {} or [], even in the pretty layout.
  const bool had_members = levels_.back().count > 0;
  // Popping first makes the indentation below that of the enclosing level, so the closing bracket
  // lines up with the line that opened it.
  levels_.pop_back();
  if (had_members && layout_ == JsonLayout::kPretty)
    newline_and_indent(levels_.size());
  put(bracket);
}

void JsonWriter::begin_object() {
  open('{', true);
}
void JsonWriter::end_object() {
  close('}', true);
}
void JsonWriter::begin_array() {
  open('[', false);
}
void JsonWriter::end_array() {
  close(']', false);
}

void JsonWriter::null() {
  before_value();
  put("null");
}

void JsonWriter::boolean(bool value) {
  before_value();
  put(value ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::u64(std::uint64_t value) {
  before_value();
  std::array<char, 24> digits;
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  (void)ec;  // 20 digits always fit
  put(std::string_view(digits.data(), end - digits.data()));
}

void JsonWriter::i64(std::int64_t value) {
  before_value();
  std::array<char, 24> digits;
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  (void)ec;  // a sign and 19 digits always fit
  put(std::string_view(digits.data(), end - digits.data()));
}

void JsonWriter::f64(double value) {
  before_value();
  JsonF64Buffer buffer;
  put(json_f64_text(value, buffer));
}

void JsonWriter::string(std::string_view text) {
  before_value();
  put_escaped(text);
}

void JsonWriter::put_escaped(std::string_view text) {
  put('"');
  // Start of the bytes not copied yet. For a"b the quote at index 1 flushes a, moves run to 2 and
  // writes the escape; the final put then copies b.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!needs_escape(c))
      continue;
    put(text.substr(run, i - run));
    run = i + 1;
    if (std::string_view e = short_escape(c); !e.empty()) {
      put(e);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto b = static_cast<unsigned char>(c);
      const char u[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
      put(std::string_view(u, sizeof u));
    }
  }
  // If the last byte was escaped, run equals the size and substr gives an empty view.
  put(text.substr(run));
  put('"');
}

void JsonWriter::value(const nlohmann::json& value) {
  before_value();
  put_value_tree(value);
}

// Writes a value whose separator has been written already. Objects of nlohmann::json keep their
// members in a std::map ordered by std::string's comparison, which compares bytes as unsigned:
// iterating them gives ascending byte order.
void JsonWriter::put_value_tree(const nlohmann::json& v) {
  using Kind = nlohmann::json::value_t;
  switch (v.type()) {
    case Kind::object:
      // The tree shares levels_ with the streaming calls, so its indentation carries on from the
      // depth at which value was called.
      levels_.push_back({true, 0});
      key_pending_ = false;
      put('{');
      for (const auto& [name, member] : v.items()) {
        key(name);
        // put_value_tree does not go through before_value for this member, so the flag that key
        // has set must be cleared by hand. Left set, it would trip the assertion in the next key
        // or in close.
        key_pending_ = false;
        put_value_tree(member);
      }
      close('}', true);
      return;
    case Kind::array:
      put('[');
      levels_.push_back({false, 0});
      for (const auto& element : v) {
        // Writes the separator that put_value_tree expects to be in place already.
        before_value();
        put_value_tree(element);
      }
      close(']', false);
      return;
    case Kind::string:
      put_escaped(v.get_ref<const std::string&>());
      return;
    case Kind::boolean:
      put(v.get<bool>() ? std::string_view("true") : std::string_view("false"));
      return;
    case Kind::number_unsigned: {
      std::array<char, 24> digits;
      auto [end, ec] =
          std::to_chars(digits.data(), digits.data() + digits.size(), v.get<std::uint64_t>());
      (void)ec;
      put(std::string_view(digits.data(), end - digits.data()));
      return;
    }
    case Kind::number_integer: {
      std::array<char, 24> digits;
      auto [end, ec] =
          std::to_chars(digits.data(), digits.data() + digits.size(), v.get<std::int64_t>());
      (void)ec;
      put(std::string_view(digits.data(), end - digits.data()));
      return;
    }
    case Kind::number_float: {
      JsonF64Buffer buffer;
      put(json_f64_text(v.get<double>(), buffer));
      return;
    }
    case Kind::null:
    case Kind::discarded:
    case Kind::binary:
      // A discarded or binary value has no JSON text of its own and is written as null.
      put("null");
      return;
  }
}

Result<void, JsonWriteError> JsonWriter::path(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  // Checked before anything is written: on failure no comma or quote has gone out, and a pending
  // key still waits for its value.
  if (!is_valid_utf8(bytes))
    return JsonWriteError::Kind::kInvalidPathUtf8;
  string(bytes);
  return {};
}

// The view points into the live buffer, so a later write or take can invalidate it.
std::string_view JsonWriter::text() const {
  if (buffer_kind_ == JsonBuffer::kZeroing)
    return zeroing_;
  return plain_;
}

std::string JsonWriter::take() {
  assert(buffer_kind_ == JsonBuffer::kPlain && "a zeroing writer hands out SecretString only");
  std::string out = std::move(plain_);
  // A moved-from string has unspecified content, so it is cleared before the writer starts on new
  // text.
  plain_.clear();
  levels_.clear();
  return out;
}

SecretString JsonWriter::take_secret() {
  SecretString out;
  // With the full size reserved, append copies the text once and does not regrow on the way.
  out.reserve(text().size());
  out.append(text());
  // The text now lives in out, so the whole capacity of the old buffer is wiped as in the
  // destructor.
  zeroing_.resize(zeroing_.capacity());
  secure_zero(zeroing_.data(), zeroing_.size());
  zeroing_.clear();
  plain_.clear();
  levels_.clear();
  return out;
}

}  // namespace qm::core
