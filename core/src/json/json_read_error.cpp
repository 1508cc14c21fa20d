/*
 * Builds the messages used when JSON does not have the expected shape. The wrong-type and
 * wrong-value errors come in pairs: one form takes a JSON value, turns it into words and passes
 * them to the form that takes a ready description, so both give the same wording. The remaining
 * functions word errors about variants, missing or repeated fields and lengths. No state is kept
 * between calls.
 */
#include "qm/core/json/json_read_error.h"

#include <charconv>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_number.h"
#include "qm/core/util/utf8.h"

namespace qm::core {
namespace {

// Escapes a text for a message the way a debugging print shows it: quotes, backslashes and
// control characters escaped, everything else unchanged.
void append_debug_escaped(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default: {
        // Where char is signed, bytes of a multi-byte UTF-8 character are negative and would pass
        // the test for values below 0x20; as unsigned they are 0x80 or more and are copied as they
        // are.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (b >= 0x10)
            out += kHex[b >> 4];
          out += kHex[b & 0xF];
          out += '}';
        } else {
          out += c;
        }
      }
    }
  }
  out += '"';
}

}  // namespace

// Scalars are described with their value, while arrays and objects get only their kind, so a large
// container does not swell the message.
std::string json_describe_found(const nlohmann::json& found) {
  using Kind = nlohmann::json::value_t;
  switch (found.type()) {
    case Kind::null:
    case Kind::discarded:
      return "null";
    case Kind::boolean:
      return found.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Kind::number_unsigned:
      return "integer `" + std::to_string(found.get<std::uint64_t>()) + "`";
    case Kind::number_integer:
      return "integer `" + std::to_string(found.get<std::int64_t>()) + "`";
    case Kind::number_float:
      // The number text keeps a decimal point or an exponent for finite values, so a float 1 shows
      // as `1.0` and cannot be mistaken for the integer `1`.
      return "floating point `" + json_f64_string(found.get<double>()) + "`";
    case Kind::string: {
      std::string out = "string ";
      // Shortening comes before escaping, so the cut cannot fall inside an escape, and the limit
      // applies to the text itself, not to its longer escaped form.
      append_debug_escaped(out,
                           utf8_shortened(found.get_ref<const std::string&>(), kEchoedScalars));
      return out;
    }
    case Kind::array:
    case Kind::binary:
      return "sequence";
    case Kind::object:
      return "map";
  }
  // The cases above cover the library's kinds; this return gives the function a result on the path
  // past the switch.
  return "null";
}

// The wording follows the count: one name gives `a`, two give `a` or `b`, three give one of `a`,
// `b`, `c`.
std::string json_variant_list(std::span<const std::string_view> variants) {
  if (variants.empty())
    return "there are no variants";
  std::string out;
  if (variants.size() > 2)
    out.append("one of ");
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i > 0)
      out.append(variants.size() == 2 ? " or " : ", ");
    out.append("`").append(variants[i]).append("`");
  }
  return out;
}

// Takes the description as text, for callers that have no JSON value to describe or want other
// words for it.
JsonReadError json_invalid_type_named(std::string_view found, std::string_view expected) {
  return JsonReadError("invalid type: " + std::string(found) + ", expected " +
                       std::string(expected));
}

JsonReadError json_invalid_type(const nlohmann::json& found, std::string_view expected) {
  return json_invalid_type_named(json_describe_found(found), expected);
}

JsonReadError json_invalid_value_named(std::string_view found, std::string_view expected) {
  return JsonReadError("invalid value: " + std::string(found) + ", expected " +
                       std::string(expected));
}

JsonReadError json_invalid_value(const nlohmann::json& found, std::string_view expected) {
  return json_invalid_value_named(json_describe_found(found), expected);
}

JsonReadError json_unknown_variant(std::string_view text,
                                   std::span<const std::string_view> variants) {
  return JsonReadError("unknown variant `" + utf8_shortened(text, kEchoedScalars) + "`, expected " +
                       json_variant_list(variants));
}

JsonReadError json_missing_field(std::string_view name) {
  return JsonReadError("missing field `" + std::string(name) + "`");
}

JsonReadError json_duplicate_field(std::string_view name) {
  return JsonReadError("duplicate field `" + std::string(name) + "`");
}

JsonReadError json_invalid_length(std::size_t length, std::string_view expected) {
  return JsonReadError("invalid length " + std::to_string(length) + ", expected " +
                       std::string(expected));
}

}  // namespace qm::core
