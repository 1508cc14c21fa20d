// core/json/json_writer.h — a streaming JSON writer for the program's records: values go
// straight from our structures into one text buffer, in the compact form (command results,
// event payloads) or the pretty form (the program's own files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/json/json_write_error.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/core/util/secure_memory.h"

namespace qm::core {

enum class JsonLayout : std::uint8_t {
  // No space or line break anywhere.
  kCompact,
  // One member or element per line, indented by two spaces per depth, ": " after a member name,
  // "{}" and "[]" for empty containers, no line break after the last "}".
  kPretty,
};

enum class JsonBuffer : std::uint8_t {
  kPlain,
  // For records that hold secrets: every buffer the text ever occupied is zeroed when it is
  // released or outgrown, and the finished text is handed out as a SecretString.
  kZeroing,
};

// Writes one JSON value. The caller drives the structure (begin/end of objects and arrays,
// member names) and the writer adds separators, layout and escapes. Misuse (a value where a
// member name is due, unbalanced ends) is a programming error caught by assertions.
class JsonWriter {
 public:
  // The buffer starts with room for 128 bytes and grows as it fills.
  explicit JsonWriter(JsonLayout layout = JsonLayout::kCompact,
                      JsonBuffer buffer = JsonBuffer::kPlain);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
  ~JsonWriter();

  JsonLayout layout() const { return layout_; }

  // Opens an object or array as the next value; close it with the matching end.
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // Writes the separator before a member of the innermost object and the member's name; the
  // next value written is the member's value.
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  // NaN and the infinities are written as null.
  void f64(double value);
  // Escapes the double quote, the backslash and every code point below 0x20; all other bytes,
  // the slash, 0x7F and non-ASCII text included, are copied unchanged.
  void string(std::string_view text);
  // Writes a free JSON value with every object's members in ascending byte order of their names.
  void value(const nlohmann::json& value);
  // Writes a path as a string; fails with kInvalidPathUtf8, writing nothing, when the path's
  // bytes are not valid UTF-8.
  [[nodiscard]] Result<void, JsonWriteError> path(const std::filesystem::path& path);

  // The text written so far.
  std::string_view text() const;
  // Hands out the finished text of a plain writer; the writer is left empty.
  std::string take();
  // Hands out the finished text of a zeroing writer; the writer's buffer is zeroed.
  SecretString take_secret();

 private:
  struct Level {
    bool is_object;
    std::uint32_t count;
  };
  using ZeroingString = std::basic_string<char, std::char_traits<char>, ZeroingAllocator<char>>;

  void before_value();
  void open(char bracket, bool is_object);
  void close(char bracket, bool is_object);
  void newline_and_indent(std::size_t depth);
  void put(std::string_view bytes);
  void put(char c);
  void put_escaped(std::string_view text);
  void put_value_tree(const nlohmann::json& value);

  JsonLayout layout_;
  JsonBuffer buffer_kind_;
  std::string plain_;
  ZeroingString zeroing_;
  std::vector<Level> levels_;
  bool key_pending_ = false;
};

}  // namespace qm::core
