// libFuzzer entry: the content sniffer over arbitrary heads and names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qm/media/sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks how much of the input is the file name.
  const std::size_t name_len = size == 0 ? 0 : data[0] % 16;
  if (size < 1 + name_len)
    return 0;
  const std::string_view name(reinterpret_cast<const char*>(data + 1), name_len);
  const auto head = std::span<const std::uint8_t>(data + 1 + name_len, size - 1 - name_len);
  const auto result =
      qm::media::sniff_content(name, head.first(std::min(head.size(), qm::media::kSniffHeadBytes)));
  return result.mime.empty() ? 1 : 0;
}
