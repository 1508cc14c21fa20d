#include "qm/app/command/command_table.h"

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/builtin_commands.h"
#include "qm/platform/clipboard.h"

namespace qm::app {
namespace {

// One row per command: name, mode, body, parameters in declaration order.
constexpr std::array kProgramCommands = {
    command<"copy_text", Mode::kDirect, &builtin_copy_text,
            StateParam<platform::Clipboard, "clipboard">, ArgParam<"text", arg_string>>(),
    command<"open_main_window", Mode::kDirect, &builtin_open_main_window, AppParam>(),
    command<"webapp_forward", Mode::kDirect, &builtin_webapp_forward, AppParam>(),
};

}  // namespace

CommandTable program_commands() {
  return make_command_table<kProgramCommands>();
}

}  // namespace qm::app
