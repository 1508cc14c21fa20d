// framework/assets.h — the embedded user-interface files that the program's web views load.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::framework {

struct Asset {
  std::span<const std::uint8_t> bytes;  // borrowed from the program's read-only data
  std::string mime_type;
};

// Looks up embedded files by their path below the asset root ("index.html", "assets/app.js").
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The file at the path, or nullopt when the bundle has none.
  virtual std::optional<Asset> find(std::string_view path) const = 0;
};

// The MIME type for a file name by its extension; "application/octet-stream" when unknown.
std::string mime_type_for(std::string_view path);

}  // namespace qm::framework
