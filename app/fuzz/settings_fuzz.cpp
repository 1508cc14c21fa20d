// libFuzzer entry: settings.json as the program reads it. Settings the reader accepts must be
// written as a file that reads back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qm/app/records/settings_record.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = qm::core::json_parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value.ok())
    return 0;
  auto settings = qm::app::read_settings(*value, qm::app::settings_default());
  if (!settings.ok())
    return 0;
  qm::core::JsonWriter writer;
  qm::app::write_json(writer, *settings);
  auto again_value = qm::core::json_parse(writer.take());
  if (!again_value.ok())
    std::abort();
  auto again = qm::app::read_settings(*again_value, qm::app::settings_default());
  if (!again.ok() || !(*again == *settings))
    std::abort();
  return 0;
}
