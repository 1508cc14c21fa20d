// app/records/record_arg_readers.h — the argument readers of record arguments; their failures
// carry the record reader's message after the usual "invalid args" lead.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "qm/app/command/arg_readers.h"
#include "qm/app/records/argument_records.h"
#include "qm/app/records/settings_record.h"

namespace qm::app {

ArgResult<NewPassword> arg_new_password(const ArgSource& src, std::string_view key);
ArgResult<std::optional<NewPassword>> arg_opt_new_password(const ArgSource& src,
                                                           std::string_view key);
ArgResult<EntryInput> arg_entry_input(const ArgSource& src, std::string_view key);
ArgResult<std::vector<ConvertRow>> arg_convert_rows(const ArgSource& src, std::string_view key);
ArgResult<std::vector<ImportEntry>> arg_import_entries(const ArgSource& src, std::string_view key);
ArgResult<ImportOptions> arg_import_options(const ArgSource& src, std::string_view key);
ArgResult<MetaPatch> arg_meta_patch(const ArgSource& src, std::string_view key);
ArgResult<SettingsPatch> arg_settings_patch(const ArgSource& src, std::string_view key);

}  // namespace qm::app
