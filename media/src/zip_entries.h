// media/src/zip_entries.h — the local file headers of a zip archive's head, for the signature
// rows that recognise formats built on zip (EPUB, Office Open XML, OpenDocument, OpenRaster).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qm::media {

struct ZipEntry {
  std::string_view name;
  // The stored bytes of the entry as far as the head holds them; empty for compressed entries.
  std::span<const std::uint8_t> stored;
};

// Walks the local file headers from offset 0 while each one lies wholly inside the head; stops
// at the first header that is cut off, that is not a local file header, or whose size is only
// given after its data. Never reads past the head.
std::vector<ZipEntry> zip_entries_in_head(std::span<const std::uint8_t> head);

}  // namespace qm::media
