/*
 * Lists the entries at the start of a zip by stepping from one local header to the next, using the
 * sizes each header gives. Names and stored data are views into the head, so its bytes must
 * outlive the returned entries.
 */
#include "zip_entries.h"

#include "byte_view.h"

namespace qm::media {
namespace {

constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kMethodStored = 0;
// A head of 8192 bytes holds at most a few hundred headers; this bounds the walk regardless.
constexpr std::size_t kMaxEntries = 256;

}  // namespace

std::vector<ZipEntry> zip_entries_in_head(std::span<const std::uint8_t> head) {
  std::vector<ZipEntry> entries;
  std::size_t p = 0;
  while (entries.size() < kMaxEntries && bytes::has_at(head, p, "PK\x03\x04")) {
    if (head.size() - p < kLocalHeaderSize)
      break;
    const std::uint16_t flags = *bytes::le16(head, p + 6);
    const std::uint16_t method = *bytes::le16(head, p + 8);
    const std::uint32_t compressed = *bytes::le32(head, p + 18);
    const std::uint16_t name_len = *bytes::le16(head, p + 26);
    const std::uint16_t extra_len = *bytes::le16(head, p + 28);
    const std::size_t name_at = p + kLocalHeaderSize;
    if (head.size() - name_at < name_len)
      break;
    const std::string_view name(reinterpret_cast<const char*>(head.data() + name_at), name_len);
    const std::size_t data_at = name_at + name_len + extra_len;
    // The name is complete although the data starts past the head, so the entry is still reported,
    // without stored bytes.
    if (data_at > head.size()) {
      entries.push_back({name, {}});
      break;
    }
    std::span<const std::uint8_t> stored;
    if (method == kMethodStored) {
      const std::size_t available = head.size() - data_at;
      // With 100 bytes declared and 40 left in the head, the view covers those 40.
      stored = head.subspan(data_at, compressed < available ? compressed : available);
    }
    entries.push_back({name, stored});
    // Stopping when the data runs past the head also keeps p within it, so the subtractions from
    // head.size() cannot wrap.
    if ((flags & kFlagDataDescriptor) != 0 || compressed > head.size() - data_at)
      break;
    p = data_at + compressed;
  }
  return entries;
}

}  // namespace qm::media
