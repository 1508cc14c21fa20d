/*
 * Judges shortcut texts and gives them one spelling. check_shortcut trims and parses the text,
 * lets rule_refusal look for a reason against it and otherwise returns the normalised form, so
 * equal combinations are stored alike.
 */
#include "qm/app/shell/shortcut_rules.h"

#include <array>
#include <utility>

#include "qm/core/util/text.h"
#include "qm/framework/accelerator.h"

namespace qm::app::shell {
namespace {

using framework::Accelerator;
using framework::parse_accelerator;

constexpr std::string_view kUnrecognised = "这个组合无法识别，请重新录制";

// Combinations the desktop itself uses; refused so that they keep working.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kReserved{{
    {"Alt+Tab", "切换窗口"},
    {"Alt+Shift+Tab", "切换窗口"},
    {"Alt+F4", "关闭窗口"},
    {"Alt+Escape", "切换窗口"},
    {"CommandOrControl+Shift+Escape", "任务管理器"},
    {"CommandOrControl+Alt+Delete", "安全选项"},
    {"CommandOrControl+Alt+Tab", "切换窗口"},
}};

// Reads the number from two digits: F13 gives 1 * 10 + 3 = 13. F1 to F9 already fail on the
// length.
bool is_high_function_key(const std::string& code) {
  if (code.size() != 3 || code[0] != 'F')
    return false;
  const int n = (code[1] - '0') * 10 + (code[2] - '0');
  return n >= 13 && n <= 24;
}

bool is_access_key(const std::string& code) {
  if (code.starts_with("Key") || code.starts_with("Digit"))
    return true;
  static constexpr std::array<std::string_view, 11> kSymbols = {
      "Backquote", "Backslash", "BracketLeft", "BracketRight", "Comma", "Equal",
      "Minus",     "Period",    "Quote",       "Semicolon",    "Slash"};
  for (auto s : kSymbols)
    if (code == s)
      return true;
  return false;
}

std::optional<std::string> rule_refusal(const Accelerator& a) {
  using framework::kAlt;
  using framework::kCtrl;
  using framework::kShift;
  using framework::kSuper;
  // The order matters: Super is refused before the high function keys are let through, so
  // Super+F13 is refused while F13 alone passes.
  if (a.modifiers & kSuper)
    return "Super 键组合大多被系统占用（如 Super+L 锁屏），请改用 Ctrl、Alt 组合";
  if (is_high_function_key(a.code))
    return std::nullopt;
  const std::uint8_t m = a.modifiers;
  if (!(m & (kCtrl | kAlt)))
    return "至少要带 Ctrl 或 Alt，单按或只加 Shift 会挡住正常输入";
  // The comparison is exact, so Ctrl+S is refused and Ctrl+Shift+S goes on.
  if (m == kCtrl)
    return "只用 Ctrl 加一个键会占掉各程序里的常用快捷键（如 Ctrl+S、Ctrl+Space），请再加上 Shift "
           "或 Alt";
  // Alt+F5 uses no access key and passes. Alt+F4 passes here too, but meets the reserved list
  // below.
  if ((m == kAlt || m == (kAlt | kShift)) && is_access_key(a.code))
    return "Alt 加字母、数字或符号是各程序菜单的访问键，请再加上 Ctrl";
  // Both sides are compared as parsed accelerators, so the spelling of a table entry does not
  // matter.
  for (const auto& [combination, label] : kReserved)
    if (parse_accelerator(combination) == a)
      return "这是系统“" + std::string(label) + "”的快捷键，换一个吧";
  return std::nullopt;
}

// Writes the modifiers in a fixed order and shortens letter and digit codes: Ctrl and Shift with
// KeyL become CommandOrControl+Shift+L, and Digit5 ends as 5. Super has no branch because
// rule_refusal has turned it away before.
std::string normalised(const Accelerator& a) {
  std::string out;
  if (a.modifiers & framework::kCtrl)
    out += "CommandOrControl+";
  if (a.modifiers & framework::kAlt)
    out += "Alt+";
  if (a.modifiers & framework::kShift)
    out += "Shift+";
  std::string key = a.code;
  if ((key.starts_with("Key") && key.size() == 4) || (key.starts_with("Digit") && key.size() == 6))
    key = key.substr(key.size() - 1);
  return out + key;
}

}  // namespace

std::string_view shortcut_label(Which which) {
  return which == Which::kPanel ? "呼出面板" : "立即锁定";
}

std::string_view shortcut_default(Which which) {
  return which == Which::kPanel ? "CommandOrControl+Shift+Space" : "CommandOrControl+Shift+L";
}

std::variant<std::string, ShortcutRefusal> check_shortcut(std::string_view accelerator) {
  const std::string_view trimmed = trim_white_space(accelerator);
  // Empty text is a valid answer that means no shortcut; register_all skips it.
  if (trimmed.empty())
    return std::string();
  const auto parsed = parse_accelerator(trimmed);
  if (!parsed)
    return ShortcutRefusal{std::string(kUnrecognised)};
  if (auto refusal = rule_refusal(*parsed))
    return ShortcutRefusal{*refusal};
  return normalised(*parsed);
}

bool same_combination(std::string_view a, std::string_view b) {
  const auto pa = parse_accelerator(a);
  const auto pb = parse_accelerator(b);
  // A text that cannot be parsed matches nothing, not even itself.
  return pa && pb && *pa == *pb;
}

// The message is chosen by searching the service's own wording, so a text with neither phrase gets
// the general message.
std::string registration_failure_text(std::string_view service_error) {
  if (service_error.find("already registered") != std::string_view::npos)
    return "这个组合已被其他程序占用，换一个试试";
  if (service_error.find("Unable to register") != std::string_view::npos)
    return "系统没有接受这个组合，换一个试试";
  return std::string(kUnrecognised);
}

}  // namespace qm::app::shell
