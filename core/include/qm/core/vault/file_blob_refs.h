// core/vault/file_blob_refs.h — how a file item's body names its blobs: the content chunks in
// "chunks", the thumbnail and preview images in "thumb" and "preview".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/vault/item_summary.h"

namespace qm::core {

// A blob named by a file body, with its stored chunk index: the position in "chunks" for
// content, -1 for the thumbnail, -2 for the preview.
struct BlobRef {
  std::string blob_id;
  std::int64_t chunk_index = 0;

  friend bool operator==(const BlobRef&, const BlobRef&) = default;
};

inline constexpr std::int64_t kThumbnailChunkIndex = -1;
inline constexpr std::int64_t kPreviewChunkIndex = -2;

// The blobs of one kind. Content: every text element of "chunks" with its position (elements of
// other kinds are skipped but counted); the thumbnail or preview: the text "blob" of the object
// member "thumb" or "preview". Empty where the member or its "blob" is missing or mistyped.
std::vector<BlobRef> file_item_blob_refs(const nlohmann::json& body, ContentPart kind);

// A derived image blob as a file body holds it in "thumb" or "preview": {"blob", "size", "w",
// "h", "mime"}.
nlohmann::json blob_ref_json(std::string_view blob_id, std::uint64_t size, std::uint32_t width,
                             std::uint32_t height, std::string_view mime);

}  // namespace qm::core
