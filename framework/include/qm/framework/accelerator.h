// framework/accelerator.h — keyboard combinations as texts ("CommandOrControl+Shift+Space"):
// a set of modifiers and one key named by its W3C UI Events code ("KeyA", "Digit1", "F5",
// "Space", "ArrowUp", "Numpad1", "Backquote").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::framework {

enum Modifier : std::uint8_t {
  kCtrl = 1 << 0,
  kAlt = 1 << 1,
  kShift = 1 << 2,
  kSuper = 1 << 3,  // the Windows / Super key
};

struct Accelerator {
  std::uint8_t modifiers = 0;
  std::string code;  // the canonical code name, e.g. "KeyK", "Digit7", "Space", "F13"

  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Parses "+"-joined modifier names and exactly one key name, case-insensitively. Modifiers:
// CommandOrControl, CmdOrCtrl, Control, Ctrl, Command, Cmd, Alt, Option, AltGr, Shift, Super,
// Meta, Win. Keys: code names, with the "Key"/"Digit" prefix optional for letters and digits,
// and the common short names (Esc, Up, Plus, ...). Nullopt when the text does not parse.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace qm::framework
