// app/shell/tray_icons.h — the tray's two padlocks, compiled into the program as PNG files
// (32 × 32, 8-bit RGBA, not interlaced, transparent ground).
#pragma once

#include <cstdint>
#include <span>

namespace qm::app::shell {

// The open orange padlock when unlocked, else the closed slate-grey one.
std::span<const std::uint8_t> tray_icon_png(bool unlocked);

}  // namespace qm::app::shell
