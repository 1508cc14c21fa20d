#include "qm/core/json/json_parse.h"

#include "qm/core/util/utf8.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace qm::core {
namespace {

using json = nlohmann::json;

// Builds the value from nlohmann's SAX events, which lets us see every member name as it
// arrives (the DOM parser silently keeps the last of a repeated member) and stop at the first
// refusal.
class StrictDomBuilder final : public json::json_sax_t {
 public:
  explicit StrictDomBuilder(JsonDuplicates duplicates) : duplicates_(duplicates) {}

  bool null() override { return add(json(nullptr)); }
  bool boolean(bool value) override { return add(json(value)); }
  bool number_integer(number_integer_t value) override {
    // "-0" arrives as the integer 0; keeping it as -0.0 leaves the integer kind to negatives.
    if (value == 0)
      return add(json(-0.0));
    return add(json(value));
  }
  bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(json(value)); }
  bool string(string_t& value) override { return add(json(std::move(value))); }
  bool binary(binary_t&) override { return refuse("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (duplicates_ == JsonDuplicates::kRefuse && open_.back()->contains(name)) {
      error_ = json_duplicate_field(name);
      return false;
    }
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    error_position_ = position;
    std::string_view what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " prefix; keep its text, which says
    // where and what.
    if (const auto end = what.find("] ");
        what.starts_with("[json.exception.") && end != std::string_view::npos)
      what.remove_prefix(end + 2);
    // The library echoes the bytes it last read, which may be the very bytes that are not UTF-8.
    error_ = JsonReadError(lossy_utf8(what));
    return false;
  }

  // How many bytes the parser had read when it refused the text; none when the refusal was
  // ours (depth, a repeated member) or there was none.
  std::optional<std::size_t> error_position() const { return error_position_; }
  json take_root() { return std::move(root_); }
  JsonReadError take_error() { return error_ ? std::move(*error_) : JsonReadError("invalid JSON"); }

 private:
  bool refuse(std::string message) {
    error_ = JsonReadError(std::move(message));
    return false;
  }

  // Places a value where it belongs and returns where it now lives.
  json* place(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  bool add(json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(json&& container) {
    if (open_.size() >= kMaxJsonDepth)
      return refuse("recursion limit exceeded");
    // Only the innermost container is ever changed, so pointers to the outer ones stay valid.
    open_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  JsonDuplicates duplicates_;
  json root_;
  std::vector<json*> open_;
  std::string key_;
  std::optional<JsonReadError> error_;
  std::optional<std::size_t> error_position_;
};

// The offset of the first NUL byte outside a string. Strings are followed as the parser reads
// them: a quote opens and closes one, a backslash inside one takes the byte after it along.
std::optional<std::size_t> nul_outside_string(std::string_view text) {
  // Almost no text holds a NUL at all, which one quick search settles.
  if (text.find('\0') == std::string_view::npos)
    return std::nullopt;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '\0') {
      return i;
    }
  }
  return std::nullopt;
}

// The parser's kind of message for a NUL byte outside a string, with its line and column.
JsonReadError nul_error(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 is 0
  const auto lines = std::count(before.begin(), before.end(), '\n');
  return JsonReadError("parse error at line " + std::to_string(lines + 1) + ", column " +
                       std::to_string(offset - line_start + 1) + ": NUL byte outside a string");
}

}  // namespace

Result<json, JsonReadError> json_parse(std::string_view text, JsonDuplicates duplicates) {
  // The library would skip a UTF-8 byte-order mark silently; a text that starts with one is not
  // the JSON we wrote or were sent.
  if (text.starts_with("\xEF\xBB\xBF"))
    return JsonReadError("byte order mark at line 1, column 1 is not JSON");
  // The library's lexer takes a NUL byte for the end of the input, so "1\0 garbage" would read
  // as 1. Inside a string it refuses a NUL itself; outside one the NUL is refused here, unless
  // the parser found an error before reaching it.
  const std::optional<std::size_t> nul = nul_outside_string(text);
  StrictDomBuilder builder(duplicates);
  try {
    if (!json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true)) {
      const auto at = builder.error_position();
      if (!nul || !at || *at <= *nul)
        return builder.take_error();
    }
  } catch (const std::exception& e) {
    // The SAX parser reports through the builder; this catches allocation failures and the like.
    return JsonReadError(e.what());
  }
  if (nul)
    return nul_error(text, *nul);
  return builder.take_root();
}

}  // namespace qm::core
