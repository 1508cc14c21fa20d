// libFuzzer entry: the strict JSON reader. What it accepts must be written back by our writer
// as text it reads again to the same value; duplicates are refused only by the strict form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qm/core/json/json_equal.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto strict = qm::core::json_parse_strict(text);
  const auto lenient = qm::core::json_parse(text);
  // The strict reader refuses a superset of what the lenient one refuses.
  if (strict.ok() && !lenient.ok())
    std::abort();
  if (!strict.ok())
    return 0;
  qm::core::JsonWriter writer;
  writer.value(*strict);
  const auto again = qm::core::json_parse_strict(writer.take());
  if (!again.ok() || !qm::core::json_strict_equal(*again, *strict))
    std::abort();
  return 0;
}
