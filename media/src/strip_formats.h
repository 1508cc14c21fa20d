// media/src/strip_formats.h — the per-container metadata strippers behind image_strip_metadata.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm::media {

using StripOutput = std::optional<std::vector<std::uint8_t>>;

// `bytes` begins with FF D8.
StripOutput strip_jpeg(std::span<const std::uint8_t> bytes, std::uint16_t orientation);
// `bytes` begins with the 8-byte PNG signature.
StripOutput strip_png(std::span<const std::uint8_t> bytes);
// `bytes` begins with "RIFF", and holds "WEBP" at offset 8.
StripOutput strip_webp(std::span<const std::uint8_t> bytes);

}  // namespace qm::media
