// media/native_log.h — where the HEIC and PDF decoders report why they produced nothing.
#pragma once

#include <functional>
#include <string_view>

namespace qm::media {

// The log target of the HEIC and PDF decoders.
inline constexpr std::string_view kNativeLogTarget = "quivermarsh_lib::native::imp";

// Receives one Info-level record: the target and the message. The program passes its logger;
// tests pass a recorder. Never receives file content, only decoder error texts.
using InfoLog = std::function<void(std::string_view target, std::string_view message)>;

}  // namespace qm::media
