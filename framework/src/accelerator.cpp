/*
 * Turns shortcut text such as "Ctrl+Shift+K" into a modifier mask and one key code. The parser
 * cuts the text at each plus sign and looks up a token first as a modifier, then as a key, both
 * without regard to letter case. Modifiers come before the key, and exactly one key must end the
 * text; anything else gives nullopt, never a partial result. The lookup tables are constant, so
 * calls share no changing state.
 */
#include "qm/framework/accelerator.h"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

#include "qm/core/util/text.h"

namespace qm::framework {
namespace {

std::optional<std::uint8_t> modifier_of(const std::string& name) {
  // Names are matched whole and must arrive in lower case. "command" and "cmd" give Ctrl, while
  // "super", "meta" and "win" give the Super bit.
  static const std::array<std::pair<const char*, std::uint8_t>, 14> kNames{{
      {"commandorcontrol", kCtrl},
      {"cmdorctrl", kCtrl},
      {"control", kCtrl},
      {"ctrl", kCtrl},
      {"command", kCtrl},
      {"cmd", kCtrl},
      {"alt", kAlt},
      {"option", kAlt},
      {"altgr", kAlt},
      {"shift", kShift},
      {"super", kSuper},
      {"meta", kSuper},
      {"win", kSuper},
      {"windows", kSuper},
  }};
  for (const auto& [n, m] : kNames)
    if (name == n)
      return m;
  return std::nullopt;
}

// Code names other than letters, digits and function keys, with their accepted aliases.
const std::vector<std::pair<std::string, std::vector<std::string>>>& named_keys() {
  // Aliases stay in lower case because code_of lowers the token before comparing. A "+" alias
  // could never match, since the parser splits there; that key is written "plus" or "=".
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kKeys = {
      {"Space", {"space"}},
      {"Enter", {"enter", "return"}},
      {"Tab", {"tab"}},
      {"Escape", {"escape", "esc"}},
      {"Backspace", {"backspace"}},
      {"Delete", {"delete", "del"}},
      {"Insert", {"insert", "ins"}},
      {"Home", {"home"}},
      {"End", {"end"}},
      {"PageUp", {"pageup"}},
      {"PageDown", {"pagedown"}},
      {"ArrowUp", {"arrowup", "up"}},
      {"ArrowDown", {"arrowdown", "down"}},
      {"ArrowLeft", {"arrowleft", "left"}},
      {"ArrowRight", {"arrowright", "right"}},
      {"Backquote", {"backquote", "`"}},
      {"Backslash", {"backslash", "\\"}},
      {"BracketLeft", {"bracketleft", "["}},
      {"BracketRight", {"bracketright", "]"}},
      {"Comma", {"comma", ","}},
      {"Equal", {"equal", "=", "plus"}},
      {"Minus", {"minus", "-"}},
      {"Period", {"period", "."}},
      {"Quote", {"quote", "'"}},
      {"Semicolon", {"semicolon", ";"}},
      {"Slash", {"slash", "/"}},
      {"PrintScreen", {"printscreen"}},
      {"NumpadAdd", {"numpadadd"}},
      {"NumpadSubtract", {"numpadsubtract"}},
      {"NumpadMultiply", {"numpadmultiply"}},
      {"NumpadDivide", {"numpaddivide"}},
      {"NumpadDecimal", {"numpaddecimal"}},
      {"NumpadEnter", {"numpadenter"}},
  };
  return kKeys;
}

std::optional<std::string> code_of(std::string_view text) {
  // Short and long spellings meet in one code: "k" and "KeyK" both give "KeyK", "7" and "digit7"
  // both give "Digit7".
  const std::string name = ascii_lower(text);
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
    return "Key" + std::string(1, static_cast<char>(std::toupper(name[0])));
  if (name.size() == 4 && name.starts_with("key") &&
      std::isalpha(static_cast<unsigned char>(name[3])))
    return "Key" + std::string(1, static_cast<char>(std::toupper(name[3])));
  if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0])))
    return "Digit" + name;
  if (name.size() == 6 && name.starts_with("digit") &&
      std::isdigit(static_cast<unsigned char>(name[5])))
    return "Digit" + name.substr(5);
  if (name.size() == 7 && name.starts_with("numpad") &&
      std::isdigit(static_cast<unsigned char>(name[6])))
    return "Numpad" + name.substr(6);
  // A lone "f" was already taken as a letter above. Names of two or three characters starting with
  // f end here and never reach the table, so a new alias of that shape would not be found.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    int n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i])))
        return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    // "f12" gives n = 12 and passes; "f0", "f05" and "f25" are refused. Two digits at most keep n
    // below 100.
    if (n >= 1 && n <= 24 && name[1] != '0') {
      // Appended, not "F" + number: GCC 12 warns falsely (-Wrestrict) on a literal plus a string.
      std::string code = "F";
      code += std::to_string(n);
      return code;
    }
    return std::nullopt;
  }
  for (const auto& [code, aliases] : named_keys())
    for (const auto& alias : aliases)
      if (name == alias)
        return code;
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator out;
  bool have_key = false;
  std::size_t start = 0;
  // The bound includes text.size() so that a trailing plus yields one last empty token: "Ctrl+" is
  // refused, as are "" and "Ctrl++".
  while (start <= text.size()) {
    std::size_t end = text.find('+', start);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view token = text.substr(start, end - start);
    if (token.empty())
      return std::nullopt;
    // A modifier after the key falls to the else branch and is refused there, so "K+Ctrl" fails. A
    // repeated modifier only sets the same bit again.
    if (auto m = modifier_of(ascii_lower(token)); m && !have_key) {
      out.modifiers |= *m;
    } else {
      if (have_key)
        return std::nullopt;
      auto code = code_of(token);
      if (!code)
        return std::nullopt;
      out.code = *code;
      have_key = true;
    }
    start = end + 1;
  }
  if (!have_key)
    return std::nullopt;
  return out;
}

}  // namespace qm::framework
