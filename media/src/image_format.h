// media/src/image_format.h — recognition of the decodable image formats by their leading bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace qm::media {

enum class DecodableFormat : std::uint8_t { kJpeg, kPng, kGif, kWebp, kTiff, kBmp };

// The format whose signature the bytes begin with; nothing for every other content.
std::optional<DecodableFormat> guess_decodable_format(std::span<const std::uint8_t> bytes);

}  // namespace qm::media
