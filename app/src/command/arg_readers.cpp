/*
 * Takes the arguments of a command out of its payload by key and checks their types. arg_lookup
 * finds the member and arg_required_member turns its absence into a failure, while the typed
 * readers pair a JSON reader with arg_required or arg_optional. Failures are worded by
 * arg_failure, so they share one lead. The pointers handed back point into the payload of the
 * ArgSource and hold only while that payload is alive and unchanged.
 */
#include "qm/app/command/arg_readers.h"

namespace qm::app {
namespace {

// Reads the same 64-bit range as read_u64; only the type name handed to the reader differs.
core::JsonReadResult<std::uint64_t> read_usize(const nlohmann::json& v) {
  return core::json_read_u64(v, "usize");
}
core::JsonReadResult<std::uint64_t> read_u64(const nlohmann::json& v) {
  return core::json_read_u64(v, "u64");
}
}  // namespace

// For key "id" of command "open" the text starts: invalid args `id` for command `open`: and the
// message follows.
ArgFailure arg_failure(const ArgSource& src, std::string_view key, std::string_view message) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(src.command).append("`: ").append(message);
  return {std::move(text)};
}

// Has three outcomes: a failure when the payload is not JSON, a null pointer when the member is
// absent, and otherwise a mutable pointer to the member.
ArgResult<nlohmann::json*> arg_lookup(const ArgSource& src, std::string_view key) {
  auto* value = std::get_if<nlohmann::json>(&src.payload);
  if (value == nullptr)
    return arg_failure(src, key,
                       "command " + std::string(src.command) + " expected a value for key " +
                           std::string(key) + " but the IPC call used a bytes payload");
  // A payload such as null or an array has no members, so the key counts as absent and the caller
  // decides whether that is an error.
  if (!value->is_object())
    return static_cast<nlohmann::json*>(nullptr);
  const auto it = value->find(key);
  if (it == value->end())
    return static_cast<nlohmann::json*>(nullptr);
  return &*it;
}

ArgResult<nlohmann::json*> arg_required_member(const ArgSource& src, std::string_view key) {
  QM_TRY_ASSIGN(nlohmann::json * v, arg_lookup(src, key));
  // Only absence fails here; a member that is present with the value null is passed on.
  if (v == nullptr)
    return arg_failure(
        src, key,
        "command " + std::string(src.command) + " missing required key " + std::string(key));
  return v;
}

ArgResult<std::string> arg_string(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &core::json_read_string);
}
ArgResult<std::optional<std::string>> arg_opt_string(const ArgSource& src, std::string_view key) {
  return arg_optional(src, key, &core::json_read_string);
}
ArgResult<std::vector<std::string>> arg_string_list(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &core::json_read_string_list);
}
ArgResult<std::optional<std::vector<std::string>>> arg_opt_string_list(const ArgSource& src,
                                                                       std::string_view key) {
  return arg_optional(src, key, &core::json_read_string_list);
}
ArgResult<bool> arg_bool(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &core::json_read_bool);
}
ArgResult<std::optional<bool>> arg_opt_bool(const ArgSource& src, std::string_view key) {
  return arg_optional(src, key, &core::json_read_bool);
}
ArgResult<std::uint64_t> arg_usize(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &read_usize);
}
ArgResult<std::uint64_t> arg_u64(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &read_u64);
}
ArgResult<std::int32_t> arg_i32(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &core::json_read_i32);
}
ArgResult<std::optional<std::int64_t>> arg_opt_i64(const ArgSource& src, std::string_view key) {
  return arg_optional(src, key, &core::json_read_i64);
}
ArgResult<nlohmann::json> arg_item_data(const ArgSource& src, std::string_view key) {
  QM_TRY_ASSIGN(nlohmann::json * v, arg_required_member(src, key));
  // Moved out to spare a deep copy. The member is left as null in the payload, so a second read of
  // the same key would not see the data.
  return std::move(*v);
}

}  // namespace qm::app
