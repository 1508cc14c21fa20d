// libFuzzer entry: a call's JSON payload, read by the strict JSON reader and then by every
// argument reader under the key "a", as a command's body would read it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qm/app/about/about_vocabulary.h"
#include "qm/app/api_keys/api_key_vocabulary.h"
#include "qm/app/command/arg_readers.h"
#include "qm/app/records/record_arg_readers.h"
#include "qm/app/repos/repo_vocabulary.h"
#include "qm/app/secrets/secret_track_entry.h"
#include "qm/app/secrets/secret_vocabulary.h"
#include "qm/app/shell/shortcut_vocabulary.h"
#include "qm/app/ssh_agent/agent_vocabulary.h"
#include "qm/core/json/json_parse.h"

namespace {

using qm::app::ArgSource;

// Turns a reader into a plain function of one common type. The readers return different types, so
// their own addresses could not share a table; the result, value or error, is dropped.
template <auto read>
void discard(const ArgSource& src) {
  (void)read(src, "a");
}

// A reader is exercised only when it is listed here, and arg_enum needs an entry for each
// vocabulary, as each is a separate instantiation.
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
    discard<&qm::app::arg_enum<qm::app::Op>>,
    discard<&qm::app::arg_enum<qm::app::Tool>>,
    discard<&qm::app::arg_enum<qm::app::Scope>>,
    discard<&qm::app::arg_enum<qm::app::Choice>>,
    discard<&qm::app::arg_enum<qm::app::GroupKind>>,
    discard<&qm::app::arg_enum<qm::app::shell::Which>>,
    discard<&qm::app::arg_enum<qm::app::AppDir>>,
    discard<&qm::app::arg_enum<qm::app::ConfirmAnswer>>,
    discard<&qm::app::arg_enum<qm::app::SshMode>>,
    discard<&qm::app::arg_enum<qm::app::Target>>,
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
  // The input carries no terminating NUL, so its end is given by size alone.
  auto parsed =
      qm::core::json_parse_strict(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.ok())
    return 0;
  // Secret readers move their values out of the payload, so it cannot be const.
  qm::app::Payload payload = std::move(parsed).value();
  const ArgSource src{"fuzz", payload};
  // All readers share one payload, and {"a":true} offers the same true to each of them, whatever
  // type it expects. Order matters where a secret reader has moved the value out: those after it
  // see only what is left under "a".
  for (auto* read : kReaders)
    read(src);
  // Refused input and accepted input both end in 0; only a crash or a sanitizer report counts as a
  // finding.
  return 0;
}
