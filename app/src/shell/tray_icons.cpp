#include "qm/app/shell/tray_icons.h"

// The PNG files are drawn from app/assets/tray/padlock_*.svg with `rsvg-convert -w 32 -h 32`
// and assembled into read-only data as they are.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".global qm_tray_locked_begin\nqm_tray_locked_begin:\n"
    ".incbin \"" QM_TRAY_ICON_DIR
    "/padlock_locked.png\"\n"
    ".global qm_tray_locked_end\nqm_tray_locked_end:\n"
    ".balign 16\n"
    ".global qm_tray_unlocked_begin\nqm_tray_unlocked_begin:\n"
    ".incbin \"" QM_TRAY_ICON_DIR
    "/padlock_unlocked.png\"\n"
    ".global qm_tray_unlocked_end\nqm_tray_unlocked_end:\n"
    ".previous\n");

extern "C" const std::uint8_t qm_tray_locked_begin[], qm_tray_locked_end[];
extern "C" const std::uint8_t qm_tray_unlocked_begin[], qm_tray_unlocked_end[];

namespace qm::app::shell {

std::span<const std::uint8_t> tray_icon_png(bool unlocked) {
  if (unlocked)
    return {qm_tray_unlocked_begin, qm_tray_unlocked_end};
  return {qm_tray_locked_begin, qm_tray_locked_end};
}

}  // namespace qm::app::shell
