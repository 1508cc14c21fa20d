// app/table/secret_rows.h — the commands of the repositories' secret files.
#pragma once

#include <array>

#include "qm/app/command/arg_readers.h"
#include "qm/app/command/command.h"
#include "qm/app/records/record_arg_readers.h"
#include "qm/app/secrets/secret_commands.h"
#include "qm/app/secrets/secret_track_entry.h"
#include "qm/app/secrets/secret_vocabulary.h"

namespace qm::app {

using SecretServicesParam = StateParam<SecretServices, "secrets">;

// Ties the commands for tracked secret files to their bodies, with `SecretServices` as the only
// shared object they receive. Two kinds of key appear: `repoId` selects a repository for listing,
// scanning and tracking, while `id` selects the record that the remaining commands work on.
// Listing accepts a missing `repoId`, but scanning and tracking require one. Scope and conflict
// choice are read as enums, so their accepted values come from the `Scope` and `Choice`
// vocabularies.
inline constexpr std::array kSecretRows = {
    command<"secret_check", Mode::kDirect, &secret_check, SecretServicesParam>(),
    command<"secret_list", Mode::kTask, &secret_list, SecretServicesParam,
            ArgParam<"repoId", arg_opt_string>>(),
    command<"secret_scan", Mode::kPool, &secret_scan, SecretServicesParam,
            ArgParam<"repoId", arg_string>>(),
    command<"secret_track", Mode::kPool, &secret_track, SecretServicesParam,
            ArgParam<"repoId", arg_string>, ArgParam<"entries", arg_track_entries>>(),
    command<"secret_untrack", Mode::kTask, &secret_untrack, SecretServicesParam,
            ArgParam<"id", arg_string>>(),
    command<"secret_set_scope", Mode::kTask, &secret_set_scope, SecretServicesParam,
            ArgParam<"id", arg_string>, ArgParam<"scope", arg_enum<Scope>>>(),
    command<"secret_resolve", Mode::kPool, &secret_resolve, SecretServicesParam,
            ArgParam<"id", arg_string>, ArgParam<"choice", arg_enum<Choice>>>(),
    command<"secret_diff", Mode::kTask, &secret_diff, SecretServicesParam,
            ArgParam<"id", arg_string>>(),
    command<"secret_exclude", Mode::kPool, &secret_exclude, SecretServicesParam,
            ArgParam<"id", arg_string>>(),
};

}  // namespace qm::app
