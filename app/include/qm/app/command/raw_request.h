// app/command/raw_request.h — the one call that carries a raw request instead of JSON arguments:
// the bytes of a watermarked copy and the file name its page suggests in the header "x-qm-name".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm/app/command/call.h"
#include "qm/app/command/cmd_error.h"
#include "qm/core/result.h"

namespace qm::app {

inline constexpr std::string_view kSaveCopyNameHeader = "x-qm-name";
// The name offered when the header gives none that can be used.
inline constexpr std::string_view kSaveCopyDefaultName = "副本.jpg";

// What the copy's save dialog starts from.
struct SaveCopyRequest {
  std::span<const std::uint8_t> bytes;  // the call's body, unchecked; valid while the call lives
  std::string name;                     // the name to suggest in the dialog
};

// The header's value decoded: none when it is absent or holds a byte outside 0x20..0x7E other
// than tab; else every "%" with two hexadecimal digits becomes that byte (any other "%" stays),
// and the bytes are read as UTF-8 with every invalid sequence replaced by U+FFFD.
std::optional<std::string> percent_decode_header(std::optional<std::string_view> header);

// A decoded name as the save dialog may offer it: only its last "/"-separated component, with
// the control characters (C0, DEL, C1) removed, so a page cannot steer the suggested folder or
// smuggle in line breaks or NUL. kSaveCopyDefaultName when that leaves nothing but white space,
// "." or ".."; otherwise the rest exactly, surrounding white space included.
std::string save_copy_name(std::optional<std::string_view> decoded);

// Reads the raw request: a byte body of any length, an empty one included, and the suggested
// name from the header. A JSON payload fails with bad_request "缺少图片内容".
Result<SaveCopyRequest, CmdError> read_save_copy_request(const Call& call);

}  // namespace qm::app
