// app/table/file_rows.h — the commands of files kept outside the vault.
#pragma once

#include <array>

#include "qm/app/command/command.h"
#include "qm/app/files/save_copy_command.h"

namespace qm::app {

inline constexpr std::array kFileRows = {
    command<"file_save_copy", Mode::kPool, &file_save_copy,
            StateParam<framework::Dialogs, "dialogs">, RawRequestParam>(),
};

}  // namespace qm::app
