// libFuzzer entry: the JPEG, PNG and WebP metadata strippers over arbitrary files. The first
// byte picks the container signature put in front, so every stripper sees deep inputs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qm/media/strip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2)
    return 0;
  static const std::vector<std::uint8_t> kPrefixes[] = {
      {0xFF, 0xD8},
      {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'},
      {},
  };
  std::vector<std::uint8_t> input = kPrefixes[data[0] % 4];
  input.insert(input.end(), data + 1, data + size);
  const auto out = qm::media::image_strip_metadata(input, data[1] % 10);
  // Stripping only ever removes data, apart from the 36-byte orientation block.
  if (out && out->size() > input.size() + 36)
    __builtin_trap();
  return 0;
}
