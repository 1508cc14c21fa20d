/*
 * Turns arbitrary bytes into valid UTF-8, copying well-formed sequences unchanged and putting
 * U+FFFD in place of the rest.
 */
#include "utf8.h"

namespace qm::media::utf8 {

std::string decode_lossy(std::span<const std::uint8_t> bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t p = 0;
  while (p < bytes.size()) {
    const std::uint8_t lead = bytes[p];
    const std::size_t len = sequence_length(lead);
    if (len == 0) {
      out += kReplacement;
      ++p;
      continue;
    }
    std::size_t good = 1;
    while (good < len && p + good < bytes.size() &&
           valid_continuation(lead, good, bytes[p + good])) {
      ++good;
    }
    if (good == len) {
      out.append(reinterpret_cast<const char*>(bytes.data() + p), len);
    } else {
      out += kReplacement;
    }
    // The byte that broke a sequence is not consumed but tried as a new lead: E2 82 41 gives one
    // U+FFFD, then "A".
    p += good;
  }
  return out;
}

}  // namespace qm::media::utf8
