#include "qm/app/table/program_commands.h"

#include "api_key_rows.h"
#include "app_rows.h"
#include "builtin_rows.h"
#include "file_rows.h"
#include "group_rows.h"
#include "item_rows.h"
#include "note_rows.h"
#include "qm/app/command/join_rows.h"
#include "quota_rows.h"
#include "repo_rows.h"
#include "secret_rows.h"
#include "shell_rows.h"
#include "ssh_rows.h"
#include "sync_rows.h"
#include "updater_rows.h"
#include "vault_rows.h"
#include "webapp_rows.h"

namespace qm::app {
namespace {

// Every area's rows; a command is answered once its area's rows are joined here.
constexpr auto kProgramCommands = join_rows(
    kBuiltinRows, kShellRows, kItemRows, kAppRows, kVaultRows, kNoteRows, kApiKeyRows, kGroupRows,
    kSyncRows, kFileRows, kSshRows, kWebAppRows, kQuotaRows, kRepoRows, kUpdaterRows, kSecretRows);

}  // namespace

CommandTable program_commands() {
  return make_command_table<kProgramCommands>();
}

}  // namespace qm::app
