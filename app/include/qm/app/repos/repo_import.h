// app/repos/repo_import.h — adding many repositories at once: rows picked from a hosting
// account, found by a folder scan or typed by hand each create a repository, link an existing
// one with the same remote to a working copy on this device, or are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/argument_records.h"
#include "qm/app/repos/repo_services.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"

namespace qm::app {

struct RepoImportResult {
  std::uint64_t created = 0;
  std::uint64_t linked = 0;
  std::uint64_t skipped = 0;
  friend bool operator==(const RepoImportResult&, const RepoImportResult&) = default;
};

void write_json(core::JsonWriter& w, const RepoImportResult& result);

// `repo_import`: every local path must be absolute once "~" is expanded, else nothing is
// written ("本地路径必须是绝对路径"). Then, under one hold of the vault mutex, each entry in order:
// a blank name or url is skipped; a remote already stored (or created earlier in this call)
// gets the entry's folder when it has none on this device (linked), else the entry is skipped;
// any other entry creates a repository (its group by id, else by name, made when missing).
// A failure at an entry keeps what came before it and answers the error. "items-changed" when
// something was created; the repositories that received a folder are refreshed.
Result<RepoImportResult, CmdError> repo_import(RepoServices& repos,
                                               std::vector<ImportEntry> entries);

}  // namespace qm::app
