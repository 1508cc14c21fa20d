/*
 * Reads typed records out of a command's arguments, each looked up by its key. Each reader pairs
 * arg_required or arg_optional with the function that parses the JSON value and passes the
 * ArgResult on to its caller. The password and conversion-row readers also send their result
 * through wipe_argument, which clears the text left in the argument.
 */
#include "qm/app/records/record_arg_readers.h"

#include "qm/core/json/json_wipe.h"
#include "qm/framework/incoming_wipe.h"

namespace qm::app {
namespace {

using core::json_read_as;

// Zeroes the strings of the argument once a record that holds a secret has been read from it,
// so that the record's copy is the only one.
template <class T>
T wipe_argument(const ArgSource& src, std::string_view key, T read) {
  // The read is finished before this body starts, because it arrives as a parameter, so the wipe
  // can't destroy text still to be parsed. Nothing checks whether the read succeeded: the strings
  // of a malformed argument are zeroed as well. A missing or null member is passed over. Reading
  // the same key again afterwards finds only wiped strings.
  if (auto member = arg_lookup(src, key); member.ok() && *member != nullptr)
    core::json_visit_strings(**member, [](std::string& text) {
      framework::wipe_incoming(framework::IncomingBuffer::kPayload, text);
    });
  return read;
}

}  // namespace

ArgResult<NewPassword> arg_new_password(const ArgSource& src, std::string_view key) {
  return wipe_argument(src, key, arg_required(src, key, &read_new_password));
}
ArgResult<std::optional<NewPassword>> arg_opt_new_password(const ArgSource& src,
                                                           std::string_view key) {
  return wipe_argument(src, key, arg_optional(src, key, &read_new_password));
}
ArgResult<EntryInput> arg_entry_input(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &json_read_as<EntryInput>);
}
ArgResult<std::vector<ConvertRow>> arg_convert_rows(const ArgSource& src, std::string_view key) {
  return wipe_argument(src, key, arg_required(src, key, &json_read_as<std::vector<ConvertRow>>));
}
ArgResult<std::vector<ImportEntry>> arg_import_entries(const ArgSource& src, std::string_view key) {
  return arg_required(src, key, &json_read_as<std::vector<ImportEntry>>);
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
