// ui/page_tokens.h — the interface's tokens (colours, radius, fonts, layers) as a style sheet
// for a page the program draws outside the interface, generated from the interface's token
// sheet by the build: the light set on :root, the dark one under prefers-color-scheme: dark.
#pragma once

#include <string_view>

namespace qm::ui {

// CSS custom properties only; the page's own rules use them by name (var(--ink), ...).
std::string_view page_tokens();

}  // namespace qm::ui
