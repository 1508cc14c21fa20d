// app/records/argument_records.h — the records that commands receive as arguments, with their
// readers. Each reads from an object (unknown members skipped) or, except ConvertRow, from an
// array of the members' values in declaration order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/json/json_record_read.h"
#include "qm/core/util/secret.h"

namespace qm::app {

// A password-list entry's password: typed by the user, or to be generated.
struct ManualPassword {
  SecretString value;
  friend bool operator==(const ManualPassword& a, const ManualPassword& b) {
    return a.value.view() == b.value.view();
  }
};
struct GeneratePassword {
  std::optional<std::uint64_t> length;
  std::optional<bool> symbols;
  friend bool operator==(const GeneratePassword&, const GeneratePassword&) = default;
};
using NewPassword = std::variant<ManualPassword, GeneratePassword>;

struct EntryInput {
  std::optional<std::string> id;
  std::string title;
  std::string username;
  std::string url;
  std::string notes;
  friend bool operator==(const EntryInput&, const EntryInput&) = default;
};

struct ConvertRow {
  std::optional<std::string> id;
  std::string title;
  std::string username;
  std::string url;
  std::string notes;
  std::string password;
  friend bool operator==(const ConvertRow&, const ConvertRow&) = default;
};

struct ImportEntry {
  std::string name;
  std::string url;
  std::optional<std::string> group_id;
  std::optional<std::string> group;
  std::optional<std::string> default_branch;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> auth_ref;
  std::optional<std::string> local_path;
  friend bool operator==(const ImportEntry&, const ImportEntry&) = default;
};

struct ImportOptions {
  std::optional<std::string> category;
  bool sensitive = false;
  bool strip_metadata = false;
  bool compress = false;
  std::vector<std::string> tags;
  friend bool operator==(const ImportOptions&, const ImportOptions&) = default;
};

struct MetaPatch {
  std::optional<std::string> filename;
  std::optional<std::string> category;
  std::optional<bool> sensitive;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> notes;
  friend bool operator==(const MetaPatch&, const MetaPatch&) = default;
};

const core::JsonRecordSpec<EntryInput>& json_record_spec(std::type_identity<EntryInput>);
const core::JsonRecordSpec<ConvertRow>& json_record_spec(std::type_identity<ConvertRow>);
const core::JsonRecordSpec<ImportEntry>& json_record_spec(std::type_identity<ImportEntry>);
const core::JsonRecordSpec<ImportOptions>& json_record_spec(std::type_identity<ImportOptions>);
const core::JsonRecordSpec<MetaPatch>& json_record_spec(std::type_identity<MetaPatch>);

// Reads a NewPassword: an object tagged by "kind" ("manual" with "value", "generate" with the
// optional "length" and "symbols"), the tag anywhere among the members; or an array of the tag
// and the variant's members.
core::JsonReadResult<NewPassword> read_new_password(const nlohmann::json& value);

}  // namespace qm::app
