// app/shell/shortcut_rules.h — which key combinations the two global shortcuts may use, and the
// text form in which they are stored.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "qm/app/shell/shortcut_vocabulary.h"

namespace qm::app::shell {

// The labels shown in messages ("呼出面板", "立即锁定").
std::string_view shortcut_label(Which which);
// "CommandOrControl+Shift+Space" / "CommandOrControl+Shift+L".
std::string_view shortcut_default(Which which);

struct ShortcutRefusal {
  std::string message;  // the user-facing reason, code "shortcut_invalid"
};

// Checks a recorded combination and returns its normalised text ("CommandOrControl", "Alt",
// "Shift" in this order, then the key; "KeyK" written "K", "Digit7" written "7"), or the
// reason it is refused. White space around it is trimmed; an empty text switches the
// shortcut off and is returned as empty.
std::variant<std::string, ShortcutRefusal> check_shortcut(std::string_view accelerator);

// True when both texts parse to the same combination.
bool same_combination(std::string_view a, std::string_view b);

// The user-facing text for a failed registration, chosen by the registering service's text.
std::string registration_failure_text(std::string_view service_error);

}  // namespace qm::app::shell
