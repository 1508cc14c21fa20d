// tests/account_server/request_json.h — the test server's own strict reading of request bodies:
// every member present in record order, nothing unknown, exact JSON types, canonical base64.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::test {

// A request body that broke the protocol; `what` names the fault for the violation log.
struct BadRequest {
  std::string what;
};

// Parses a body as one JSON value, refusing duplicate members anywhere. Member order is kept.
std::optional<nlohmann::ordered_json> parse_strict(std::string_view body, BadRequest& bad);

// Checks that `v` is an object whose members are exactly `names`, in that order.
bool has_members(const nlohmann::ordered_json& v, std::initializer_list<std::string_view> names,
                 BadRequest& bad);

bool is_i64(const nlohmann::ordered_json& v);

// Decodes canonical standard base64 with padding; none for anything else.
std::optional<std::vector<std::uint8_t>> b64_decode(const nlohmann::ordered_json& v);
std::string b64_encode(const std::vector<std::uint8_t>& bytes);

// A sealed value as the client produces it: more than 40 bytes, version byte 1.
bool is_envelope(const std::vector<std::uint8_t>& bytes);

// A device or account id in a path: 1 to 128 letters, digits, "_" and "-".
bool is_identifier(std::string_view id);
// 36 characters: lower-case hexadecimal digits with hyphens at 8, 13, 18 and 23.
bool is_lower_uuid(const std::string& s);
bool is_u32(const nlohmann::ordered_json& v);
// Canonical base64 of exactly `length` bytes.
std::optional<std::vector<std::uint8_t>> bytes_of_length(const nlohmann::ordered_json& v,
                                                         std::size_t length);
// Canonical base64 of a sealed value (is_envelope).
std::optional<std::vector<std::uint8_t>> envelope(const nlohmann::ordered_json& v);
// {"name": text, "platform": text}, in that order.
bool is_device_info(const nlohmann::ordered_json& v, BadRequest& bad);

}  // namespace qm::test
