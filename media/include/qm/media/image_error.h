// media/image_error.h — failures of the image operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::media {

class ImageError {
 public:
  // The order is the variant's number and is kept stable.
  enum class Kind : std::uint8_t {
    kUnsupportedFormat = 0,  // not one of the decodable formats
    kLimitsExceeded = 1,     // wider or higher than 30000 pixels, or a raster over 400 MiB
    kDecode = 2,             // corrupt or truncated data, as the decoder reports it
    kEncode = 3,             // the encoder or a pixel operation failed
    kUnavailable = 4,        // the image library could not be started
  };

  ImageError(Kind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind() const { return kind_; }
  // The image library's own text, for the log only; never shown to the user.
  const std::string& detail() const { return detail_; }
  // A fixed text for the kind, followed by the library's text when there is one.
  std::string message() const;

 private:
  Kind kind_;
  std::string detail_;
};

}  // namespace qm::media
