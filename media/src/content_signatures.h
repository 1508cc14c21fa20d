// media/src/content_signatures.h — the content-type detector: a fixed, ordered table of
// signatures over the leading bytes of a file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qm::media {

// Returns the MIME type of the first signature, in table order, that matches the head; nothing
// when none does. The order decides between formats that share a prefix (zip-based formats
// before zip, Canon raw before TIFF, Opus before Ogg).
std::optional<std::string_view> detect_content_type(std::span<const std::uint8_t> head);

}  // namespace qm::media
