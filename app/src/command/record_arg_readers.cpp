/*
 * Typed readers for command arguments that are records or lists of records. Each one names the C++
 * type and leaves the lookup of the key to arg_required or arg_optional, so a new record type
 * needs only a JSON reader and one function here.
 */
#include "qm/app/command/record_arg_readers.h"

namespace qm::app {

using core::json_read_as;

ArgResult<NewPassword> arg_new_password(const ArgSource& src, std::string_view key) {
  // Passwords have a reader of their own instead of json_read_as; the optional form below uses the
  // same one, so both accept the same input.
  return arg_required(src, key, &read_new_password);
}
ArgResult<std::optional<NewPassword>> arg_opt_new_password(const ArgSource& src,
                                                           std::string_view key) {
  return arg_optional(src, key, &read_new_password);
}
ArgResult<EntryInput> arg_entry_input(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &json_read_as<EntryInput>);
}
ArgResult<std::vector<ConvertRow>> arg_convert_rows(const ArgSource& src, std::string_view key) {
  // The vector type is the one being read, so the whole list is one argument under one key.
  return arg_required(src, key, &json_read_as<std::vector<ConvertRow>>);
}
ArgResult<std::vector<ImportEntry>> arg_import_entries(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &json_read_as<std::vector<ImportEntry>>);
}
ArgResult<std::vector<TrackEntry>> arg_track_entries(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &json_read_as<std::vector<TrackEntry>>);
}
ArgResult<ImportOptions> arg_import_options(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &json_read_as<ImportOptions>);
}
ArgResult<MetaPatch> arg_meta_patch(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &json_read_as<MetaPatch>);
}
ArgResult<SettingsPatch> arg_settings_patch(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &json_read_as<SettingsPatch>);
}

}  // namespace qm::app
