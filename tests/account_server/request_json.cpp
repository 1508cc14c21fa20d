/*
 * Turns request bodies into JSON values and checks their shape more strictly than the JSON library
 * does by itself. A route first has the body parsed, which refuses duplicate members, then checks
 * the member list, and only then reads single members through the type and base64 checks. Failures
 * come back as false or an empty optional, and the parsing and member checks also put a reason in
 * BadRequest. The functions share no state.
 */
#include "request_json.h"

#include <cctype>
#include <set>

#include <sodium.h>

namespace qm::test {

std::optional<nlohmann::ordered_json> parse_strict(std::string_view body, BadRequest& bad) {
  // One set of names per object that is currently open, so equal names clash only within the same
  // object. {"a":{"b":1},"b":2} passes because the inner set is popped before the outer "b";
  // {"a":1,"a":2} fails on the second insert.
  std::vector<std::set<std::string>> seen;
  bool duplicate = false;
  auto callback = [&](int, nlohmann::ordered_json::parse_event_t event,
                      nlohmann::ordered_json& parsed) {
    using E = nlohmann::ordered_json::parse_event_t;
    if (event == E::object_start)
      seen.emplace_back();
    if (event == E::object_end && !seen.empty())
      seen.pop_back();
    if (event == E::key && !seen.empty() && !seen.back().insert(parsed.get<std::string>()).second)
      duplicate = true;
    // Returning false would drop the value from the result; duplicates are reported after parsing
    // instead.
    return true;
  };
  try {
    auto value = nlohmann::ordered_json::parse(body.begin(), body.end(), callback);
    if (duplicate) {
      bad.what = "duplicate member";
      return std::nullopt;
    }
    return value;
  } catch (const nlohmann::json::exception& e) {
    bad.what = std::string("not JSON: ") + e.what();
    return std::nullopt;
  }
}

// Iteration follows the order in the body, so comparing the two lists catches missing, extra and
// reordered names at once. For names a, b the body {"b":1,"a":2} is refused with "b,a," in the
// message.
bool has_members(const nlohmann::ordered_json& v, std::initializer_list<std::string_view> names,
                 BadRequest& bad) {
  if (!v.is_object()) {
    bad.what = "not an object";
    return false;
  }
  std::vector<std::string> got;
  for (auto it = v.begin(); it != v.end(); ++it)
    got.push_back(it.key());
  std::vector<std::string> want(names.begin(), names.end());
  if (got != want) {
    std::string list;
    for (const auto& g : got)
      list += g + ",";
    bad.what = "members out of order, missing or unknown: " + list;
    return false;
  }
  return true;
}

bool is_i64(const nlohmann::ordered_json& v) {
  // The parser stores non-negative integers as unsigned, so this branch takes the negative ones.
  // The line below admits values up to 9223372036854775807; 1.0 is a float and fails both.
  if (v.is_number_integer() && !v.is_number_unsigned())
    return true;
  return v.is_number_unsigned() && v.get<std::uint64_t>() <= INT64_MAX;
}

std::optional<std::vector<std::uint8_t>> b64_decode(const nlohmann::ordered_json& v) {
  if (!v.is_string())
    return std::nullopt;
  const auto& text = v.get_ref<const std::string&>();
  // Room for the longest possible decoding plus a spare group: 44 characters give 36 bytes of
  // space for at most 33 decoded.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium reports where it stopped instead of failing on leftover
  // characters, hence the comparison with the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  // Canonical form only: re-encoding must give the same text.
  if (b64_encode(out) != text)
    return std::nullopt;
  return out;
}

std::string b64_encode(const std::vector<std::uint8_t>& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating NUL, which is cut off here: 32 bytes need 45
  // characters of space and leave 44.
  out.resize(out.size() - 1);
  return out;
}

bool is_envelope(const std::vector<std::uint8_t>& bytes) {
  // The size test comes first, so bytes[0] is never read from an empty vector.
  return bytes.size() > 40 && bytes[0] == 1;
}

bool is_identifier(std::string_view id) {
  if (id.empty() || id.size() > 128)
    return false;
  // The cast matters because isalnum is undefined for negative char values.
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
      return false;
  return true;
}

bool is_lower_uuid(const std::string& s) {
  if (s.size() != 36)
    return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-')
        return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool is_u32(const nlohmann::ordered_json& v) {
  // Negative numbers are not stored as unsigned and floats are not integers, so just 0 to
  // 4294967295 pass.
  return v.is_number_unsigned() && v.get<std::uint64_t>() <= UINT32_MAX;
}

std::optional<std::vector<std::uint8_t>> bytes_of_length(const nlohmann::ordered_json& v,
                                                         std::size_t length) {
  auto bytes = b64_decode(v);
  if (!bytes || bytes->size() != length)
    return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::uint8_t>> envelope(const nlohmann::ordered_json& v) {
  auto bytes = b64_decode(v);
  if (!bytes || !is_envelope(*bytes))
    return std::nullopt;
  return bytes;
}

bool is_device_info(const nlohmann::ordered_json& v, BadRequest& bad) {
  // The member check must run first: reading an absent key from a const value is undefined. A
  // member of the wrong type returns false without setting bad.what.
  return has_members(v, {"name", "platform"}, bad) && v["name"].is_string() &&
         v["platform"].is_string();
}

}  // namespace qm::test
