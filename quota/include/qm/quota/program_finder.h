// quota/program_finder.h — whether Claude Code, Codex CLI and Kimi Code CLI are installed, where
// their programs are and how their logins stand. Programs are looked for, never run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/json/json_writer.h"
#include "qm/core/util/clock.h"
#include "qm/quota/environment.h"
#include "qm/quota/local_login.h"

namespace qm::quota {

// One row of the tool overview.
struct QuotaSourceState {
  LocalSource source = LocalSource::kClaudeCode;
  LocalLoginState state = LocalLoginState::kNotFound;
  // The full path of the program found.
  std::optional<std::string> binary;
  // The token expiry, with the states expired and ready only.
  std::optional<std::int64_t> expires_at;
};

// The folders searched, in order: the entries of PATH (split at ":", empty entries skipped),
// ".local/bin", ".npm-global/bin", ".bun/bin", ".volta/bin", ".claude/local" and ".kimi-code/bin"
// in the home folder, for Kimi Code CLI the "bin" folder of its tool folder, "npm" in APPDATA when
// set, and the "bin" folder of each entry of ".nvm/versions/node" in listing order. Home-relative
// folders are left out when the home folder is unknown.
std::vector<std::filesystem::path> tool_candidate_folders(LocalSource source,
                                                          const Environment& env);

// Looks for the tool's program (its command name, a regular file with an execute bit; symbolic
// links followed) in the candidate folders and probes its login. Never fails: unreadable folders
// and files count as absent.
QuotaSourceState find_tool_cli(LocalSource source, const Environment& env, const Clock& clock);

// Writes the row as {"source","state","binary","expires_at"}, absent values as null.
void write_json(core::JsonWriter& w, const QuotaSourceState& state);

// The compact JSON array of the rows, in the order given.
std::string quota_sources_json(const std::vector<QuotaSourceState>& states);

// True when the tool's state is expired, ready or locked.
bool tool_has_login(LocalSource source, const Environment& env, const Clock& clock);

}  // namespace qm::quota
