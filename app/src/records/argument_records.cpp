/*
 * Describes how argument records are read from JSON. The plain records are tables of members with
 * a presence rule each, handed out through the json_record_spec overloads. NewPassword has
 * variants, so it is read by hand: read_new_password takes either an object with a "kind" tag or
 * an array whose first element is the tag. Both forms share the tag and value readers, so they
 * accept the same kinds and fail alike on a bad tag.
 */
#include "qm/app/records/argument_records.h"

#include <array>

#include <nlohmann/json.hpp>

namespace qm::app {

using core::json_member;
using core::JsonMember;
using core::JsonPresence;

namespace {

using enum JsonPresence;

// Each row binds a JSON key to a struct member by pointer, so a renamed member breaks the build
// while the key stays as spelled here.
constexpr JsonMember<EntryInput> kEntryInputMembers[] = {
    json_member<&EntryInput::id>("id", kOptional),
    json_member<&EntryInput::title>("title", kDefaulted),
    json_member<&EntryInput::username>("username", kDefaulted),
    json_member<&EntryInput::url>("url", kDefaulted),
    json_member<&EntryInput::notes>("notes", kDefaulted),
};
constexpr core::JsonRecordSpec<EntryInput> kEntryInputSpec{"struct EntryInput", kEntryInputMembers,
                                                           0};

// The members of EntryInput plus a password. Unlike the other specs, this one is given
// kJsonNoArrayForm.
constexpr JsonMember<ConvertRow> kConvertRowMembers[] = {
    json_member<&ConvertRow::id>("id", kOptional),
    json_member<&ConvertRow::title>("title", kDefaulted),
    json_member<&ConvertRow::username>("username", kDefaulted),
    json_member<&ConvertRow::url>("url", kDefaulted),
    json_member<&ConvertRow::notes>("notes", kDefaulted),
    json_member<&ConvertRow::password>("password", kDefaulted),
};
constexpr core::JsonRecordSpec<ConvertRow> kConvertRowSpec{"struct ConvertRow", kConvertRowMembers,
                                                           core::kJsonNoArrayForm};

// Only name and url are kRequired; an entry may leave out everything else.
constexpr JsonMember<ImportEntry> kImportEntryMembers[] = {
    json_member<&ImportEntry::name>("name", kRequired),
    json_member<&ImportEntry::url>("url", kRequired),
    json_member<&ImportEntry::group_id>("group_id", kOptional),
    json_member<&ImportEntry::group>("group", kOptional),
    json_member<&ImportEntry::default_branch>("default_branch", kOptional),
    json_member<&ImportEntry::description>("description", kOptional),
    json_member<&ImportEntry::tags>("tags", kOptional),
    json_member<&ImportEntry::auth_ref>("auth_ref", kOptional),
    json_member<&ImportEntry::local_path>("local_path", kOptional),
};
constexpr core::JsonRecordSpec<ImportEntry> kImportEntrySpec{"struct ImportEntry",
                                                             kImportEntryMembers, 9};

// The three switches are kRequired, so a caller has to state each of them explicitly.
constexpr JsonMember<ImportOptions> kImportOptionsMembers[] = {
    json_member<&ImportOptions::category>("category", kOptional),
    json_member<&ImportOptions::sensitive>("sensitive", kRequired),
    json_member<&ImportOptions::strip_metadata>("strip_metadata", kRequired),
    json_member<&ImportOptions::compress>("compress", kRequired),
    json_member<&ImportOptions::tags>("tags", kDefaulted),
};
constexpr core::JsonRecordSpec<ImportOptions> kImportOptionsSpec{"struct ImportOptions",
                                                                 kImportOptionsMembers, 4};

// No member is kRequired, so a patch may name just the fields it touches.
constexpr JsonMember<MetaPatch> kMetaPatchMembers[] = {
    json_member<&MetaPatch::filename>("filename", kOptional),
    json_member<&MetaPatch::category>("category", kOptional),
    json_member<&MetaPatch::sensitive>("sensitive", kOptional),
    json_member<&MetaPatch::tags>("tags", kOptional),
    json_member<&MetaPatch::notes>("notes", kOptional),
};
constexpr core::JsonRecordSpec<MetaPatch> kMetaPatchSpec{"struct MetaPatch", kMetaPatchMembers, 5};

// The position is the variant's index: 0 is manual, 1 is generate. Both readers below test for 0,
// so reordering the list would swap the variants.
constexpr std::array<std::string_view, 2> kPasswordKinds = {"manual", "generate"};

core::JsonReadResult<std::optional<std::uint64_t>> read_length(const nlohmann::json& v) {
  return core::json_read_as<std::optional<std::uint64_t>>(v);
}
core::JsonReadResult<std::optional<bool>> read_symbols(const nlohmann::json& v) {
  return core::json_read_as<std::optional<bool>>(v);
}

// The tag of a NewPassword: a string naming a variant.
core::JsonReadResult<std::size_t> read_password_kind(const nlohmann::json& tag) {
  if (!tag.is_string())
    return core::json_invalid_type(tag, "variant identifier");
  const auto& text = tag.get_ref<const std::string&>();
  // The comparison is exact, so "generate" gives 1 while "Generate" is reported as an unknown
  // variant along with the accepted names.
  for (std::size_t i = 0; i < kPasswordKinds.size(); ++i) {
    if (kPasswordKinds[i] == text)
      return i;
  }
  return core::json_unknown_variant(text, kPasswordKinds);
}

// The typed password goes straight into a zeroing buffer, with no plain copy in between.
core::JsonReadResult<NewPassword> read_manual_password(const nlohmann::json& v) {
  // The string reader is called only for the error it produces; a non-string never gets past this
  // branch.
  if (!v.is_string())
    return core::json_read_string(v).error();
  return NewPassword(ManualPassword{SecretString(v.get_ref<const std::string&>())});
}

// Reads the positional form: ["manual", "text"] or ["generate", length, symbols]. Unlike the
// object form it needs an exact element count, so both generate members must have a place and
// surplus elements are rejected.
core::JsonReadResult<NewPassword> read_new_password_array(const nlohmann::json& v) {
  // Checked first because v[0] needs an element and size() - 1 would wrap around on an empty
  // array.
  if (v.empty())
    return core::json_missing_field("kind");
  // The tag is read before the count is checked, since the expected count depends on it; an
  // unknown kind is thus reported ahead of a wrong length.
  QM_TRY_ASSIGN(const std::size_t kind, read_password_kind(v[0]));
  const std::size_t members = v.size() - 1;
  if (kind == 0) {
    // The count leaves out the tag: ["manual"] reports 0, and ["manual", "a", "b"] reports 2.
    if (members < 1)
      return core::json_invalid_length(0, "struct variant NewPassword::Manual with 1 element");
    if (members > 1)
      return core::json_invalid_length(members, "fewer elements in array");
    return read_manual_password(v[1]);
  }
  // ["generate", 20] has one member and fails here; ["generate", 20, true] has two and goes on.
  if (members < 2)
    return core::json_invalid_length(members,
                                     "struct variant NewPassword::Generate with 2 elements");
  if (members > 2)
    return core::json_invalid_length(members, "fewer elements in array");
  QM_TRY_ASSIGN(auto length, read_length(v[1]));
  QM_TRY_ASSIGN(auto symbols, read_symbols(v[2]));
  return NewPassword(GeneratePassword{length, symbols});
}

}  // namespace

// The argument carries no data; its type picks the overload. Argument-dependent lookup can find
// these functions through the record's namespace, and the references stay valid because the specs
// have static storage.
const core::JsonRecordSpec<EntryInput>& json_record_spec(std::type_identity<EntryInput>) {
  return kEntryInputSpec;
}
const core::JsonRecordSpec<ConvertRow>& json_record_spec(std::type_identity<ConvertRow>) {
  return kConvertRowSpec;
}
const core::JsonRecordSpec<ImportEntry>& json_record_spec(std::type_identity<ImportEntry>) {
  return kImportEntrySpec;
}
const core::JsonRecordSpec<ImportOptions>& json_record_spec(std::type_identity<ImportOptions>) {
  return kImportOptionsSpec;
}
const core::JsonRecordSpec<MetaPatch>& json_record_spec(std::type_identity<MetaPatch>) {
  return kMetaPatchSpec;
}

// Arrays and objects are the only accepted shapes; anything else is a type error.
core::JsonReadResult<NewPassword> read_new_password(const nlohmann::json& v) {
  if (v.is_array())
    return read_new_password_array(v);
  if (!v.is_object())
    return core::json_invalid_type(v, "internally tagged enum NewPassword");
  const auto tag = v.find("kind");
  if (tag == v.end())
    return core::json_missing_field("kind");
  QM_TRY_ASSIGN(const std::size_t kind, read_password_kind(*tag));
  // The variant's own members are read as a record; the tag and other members are skipped.
  if (kind == 0) {
    const auto value = v.find("value");
    // Manual has no fallback: a missing "value" is an error, unlike the members of generate.
    if (value == v.end())
      return core::json_missing_field("value");
    return read_manual_password(*value);
  }
  // A missing "length" or "symbols" leaves the member as GeneratePassword initialises it, so
  // {"kind":"generate"} alone is valid. A member that is present but unreadable fails the whole
  // read.
  GeneratePassword generate;
  if (const auto length = v.find("length"); length != v.end()) {
    QM_TRY_ASSIGN(generate.length, read_length(*length));
  }
  if (const auto symbols = v.find("symbols"); symbols != v.end()) {
    QM_TRY_ASSIGN(generate.symbols, read_symbols(*symbols));
  }
  return NewPassword(generate);
}

}  // namespace qm::app
