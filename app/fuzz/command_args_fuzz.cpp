// libFuzzer entry: a call's JSON payload, read by the strict JSON reader and then by every
// argument reader under the key "a", as a command's body would read it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qm/app/command/arg_readers.h"
#include "qm/app/records/record_arg_readers.h"
#include "qm/core/json/json_parse.h"

namespace {

using qm::app::ArgSource;

template <auto read>
void discard(const ArgSource& src) {
  (void)read(src, "a");
}

constexpr void (*kReaders[])(const ArgSource&) = {
    discard<&qm::app::arg_string>,
    discard<&qm::app::arg_opt_string>,
    discard<&qm::app::arg_string_list>,
    discard<&qm::app::arg_opt_string_list>,
    discard<&qm::app::arg_bool>,
    discard<&qm::app::arg_opt_bool>,
    discard<&qm::app::arg_usize>,
    discard<&qm::app::arg_u64>,
    discard<&qm::app::arg_i32>,
    discard<&qm::app::arg_opt_i64>,
    discard<&qm::app::arg_item_data>,
    discard<&qm::app::arg_repo_op>,
    discard<&qm::app::arg_tool>,
    discard<&qm::app::arg_scope>,
    discard<&qm::app::arg_choice>,
    discard<&qm::app::arg_group_kind>,
    discard<&qm::app::which_from_value>,
    discard<&qm::app::arg_app_dir>,
    discard<&qm::app::arg_answer>,
    discard<&qm::app::ssh_mode_from_value>,
    discard<&qm::app::arg_target>,
    discard<&qm::app::arg_new_password>,
    discard<&qm::app::arg_opt_new_password>,
    discard<&qm::app::arg_entry_input>,
    discard<&qm::app::arg_convert_rows>,
    discard<&qm::app::arg_import_entries>,
    discard<&qm::app::arg_track_entries>,
    discard<&qm::app::arg_import_options>,
    discard<&qm::app::arg_meta_patch>,
    discard<&qm::app::arg_settings_patch>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed =
      qm::core::json_parse_strict(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.ok())
    return 0;
  // Secret readers move their values out of the payload, so it cannot be const.
  qm::app::Payload payload = std::move(parsed).value();
  const ArgSource src{"fuzz", payload};
  for (auto* read : kReaders)
    read(src);
  return 0;
}
