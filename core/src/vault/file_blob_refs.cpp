/*
 * Lists the blobs that a file item's JSON body refers to, and builds the JSON object that
 * describes one blob. The content part selects either the array of chunks or a single image
 * object. Missing or wrongly typed members give fewer or no references, not an error, and the
 * strings are not checked to be valid blob ids.
 */
#include "qm/core/vault/file_blob_refs.h"

namespace qm::core {
namespace {

std::vector<BlobRef> image_ref(const nlohmann::json& body, const char* member,
                               std::int64_t chunk_index) {
  if (!body.is_object())
    return {};
  const auto image = body.find(member);
  if (image == body.end() || !image->is_object())
    return {};
  const auto blob = image->find("blob");
  if (blob == image->end() || !blob->is_string())
    return {};
  return {BlobRef{blob->get<std::string>(), chunk_index}};
}

std::vector<BlobRef> content_refs(const nlohmann::json& body) {
  std::vector<BlobRef> refs;
  if (!body.is_object())
    return refs;
  const auto chunks = body.find("chunks");
  if (chunks == body.end() || !chunks->is_array())
    return refs;
  std::int64_t position = 0;
  for (const nlohmann::json& chunk : *chunks) {
    if (chunk.is_string())
      refs.push_back(BlobRef{chunk.get<std::string>(), position});
    // Advances for skipped entries too, so an index stays the place in the array: ["a", null, "b"]
    // gives a at 0 and b at 2.
    ++position;
  }
  return refs;
}

}  // namespace

std::vector<BlobRef> file_item_blob_refs(const nlohmann::json& body, ContentPart kind) {
  switch (kind) {
    case ContentPart::kFile:
      return content_refs(body);
    case ContentPart::kThumb:
      return image_ref(body, "thumb", kThumbnailChunkIndex);
    case ContentPart::kPreview:
      return image_ref(body, "preview", kPreviewChunkIndex);
  }
  // Reached only for a value outside the named parts.
  return {};
}

// image_ref finds the id under "blob", so that key must be the same in both.
nlohmann::json blob_ref_json(std::string_view blob_id, std::uint64_t size, std::uint32_t width,
                             std::uint32_t height, std::string_view mime) {
  return nlohmann::json{{"blob", std::string(blob_id)},
                        {"size", size},
                        {"w", width},
                        {"h", height},
                        {"mime", std::string(mime)}};
}

}  // namespace qm::core
