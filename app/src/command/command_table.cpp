#include "qm/app/command/command_table.h"

#include "qm/app/command/join_rows.h"
#include "rows/api_key_rows.h"
#include "rows/app_rows.h"
#include "rows/builtin_rows.h"
#include "rows/file_rows.h"
#include "rows/group_rows.h"
#include "rows/item_rows.h"
#include "rows/note_rows.h"
#include "rows/shell_rows.h"
#include "rows/sync_rows.h"
#include "rows/vault_rows.h"

namespace qm::app {
namespace {

// Every area's rows; a command is answered once its area's rows are joined here.
constexpr auto kProgramCommands =
    join_rows(kBuiltinRows, kShellRows, kItemRows, kAppRows, kVaultRows, kNoteRows, kApiKeyRows,
              kGroupRows, kSyncRows, kFileRows);

}  // namespace

CommandTable program_commands() {
  return make_command_table<kProgramCommands>();
}

}  // namespace qm::app
