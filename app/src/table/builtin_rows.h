// The commands the dispatcher answers itself.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/builtin_commands.h"
#include "qm/app/command/command.h"
#include "qm/platform/clipboard.h"

namespace qm::app {

// One row per command: name, mode, body, parameters in declaration order.
inline constexpr std::array kBuiltinRows = {
    command<"copy_text", Mode::kDirect, &builtin_copy_text,
            StateParam<platform::Clipboard, "clipboard">, ArgParam<"text", arg_string>>(),
    command<"open_main_window", Mode::kDirect, &builtin_open_main_window, AppParam>(),
    command<"webapp_forward", Mode::kDirect, &builtin_webapp_forward, AppParam>(),
};

}  // namespace qm::app
