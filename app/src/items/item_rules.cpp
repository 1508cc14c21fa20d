/*
 * Defines the rules for item bodies by type: which member names the item, which members are
 * secret, and what must be present before a body is stored. The checks look only at the JSON they
 * are given and report the first failure as a bad request.
 */
#include "qm/app/items/item_rules.h"

#include <array>
#include <string>

#include "qm/app/command/vocabulary.h"
#include "qm/core/util/text.h"
#include "qm/core/util/utf8.h"

namespace qm::app {
namespace {

using core::ItemType;

// These lists decide what item_view_of strips and what merge_update_body restores. A secret member
// left out of them would reach the view in clear and would be lost when an update omits it.
constexpr std::array<std::string_view, 1> kApiKeySecrets = {"key"};
constexpr std::array<std::string_view, 2> kKeySecrets = {"private_key", "passphrase"};
constexpr std::array<std::string_view, 1> kFileSecrets = {"file_key"};
constexpr std::array<std::string_view, 3> kNoteSecrets = {"body", "passwords", "password_history"};
constexpr std::array<std::string_view, 2> kRepoSecretSecrets = {"content", "conflict"};

CmdError bad_request(std::string_view message) {
  return CmdError{ErrorCode::kBadRequest, std::string(message)};
}

// A member that is a string holding more than white space; the stored value is not trimmed.
bool has_text(const nlohmann::json& body, std::string_view member) {
  const auto it = body.find(member);
  return it != body.end() && it->is_string() &&
         !trim_white_space(it->get_ref<const std::string&>()).empty();
}

}  // namespace

// Types without a case of their own are named by "name", and validate_item_data requires the
// member returned here to hold text.
std::string_view name_member_of(ItemType type) {
  switch (type) {
    case ItemType::kFile:
      return "filename";
    case ItemType::kNote:
      return "title";
    default:
      return "name";
  }
}

std::span<const std::string_view> secret_fields_of(ItemType type) {
  switch (type) {
    case ItemType::kApiKey:
      return kApiKeySecrets;
    case ItemType::kSshKey:
    case ItemType::kGpgKey:
      return kKeySecrets;
    case ItemType::kFile:
      return kFileSecrets;
    case ItemType::kNote:
      return kNoteSecrets;
    case ItemType::kRepoSecret:
      return kRepoSecretSecrets;
    // Types without secrets are spelled out instead of using a default, which lets a compiler warn
    // when a new enumerator has no case. The return after the switch covers values outside the
    // enum.
    case ItemType::kGitRepo:
    case ItemType::kAiSubscription:
    case ItemType::kGroup:
      return {};
  }
  return {};
}

Result<ItemType, CmdError> item_type_from_arg(std::string_view text) {
  if (auto type = core::item_type_parse(text))
    return *type;
  // The unknown text is shortened before it is echoed, so that a long argument cannot swell the
  // message.
  return bad_request(std::string(kUnknownTypeLead) + utf8_shortened(text, kEchoedScalars));
}

// The match is exact, including case. A missing kind, one that is not a string and an unknown one
// all get the same error.
Result<void, CmdError> group_kind_check(const nlohmann::json& body) {
  const auto it = body.find("kind");
  if (it != body.end() && it->is_string()) {
    for (std::string_view kind : wire_texts(GroupKind{}))
      if (it->get_ref<const std::string&>() == kind)
        return {};
  }
  return bad_request(kGroupKindInvalid);
}

// The order decides the message: a repository with neither name nor url is told about the name.
// Secret members are not checked here, so an API key without a "key" member passes.
Result<void, CmdError> validate_item_data(ItemType type, const nlohmann::json& body) {
  if (!body.is_object())
    return bad_request(kDataNotObject);
  if (!has_text(body, name_member_of(type)))
    return bad_request(kNameEmpty);
  if (type == ItemType::kGitRepo && !has_text(body, "url"))
    return bad_request(kUrlEmpty);
  if (type == ItemType::kGroup)
    return group_kind_check(body);
  return {};
}

}  // namespace qm::app
