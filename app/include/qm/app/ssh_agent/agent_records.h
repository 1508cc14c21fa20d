// app/ssh_agent/agent_records.h — the agent's records as the windows receive them: a signing
// request waiting for the user, the head of that queue, and one entry of the recent-use list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/json/json_writer.h"

namespace qm::app {

struct ConfirmRequest {
  std::uint64_t id = 0;
  std::string key_id;
  std::string key_name;
  std::string fingerprint;
  std::optional<std::string> app;
  std::vector<std::string> commands;
  std::string origin;  // the client name shown beside "remember"
  std::optional<std::string> host;
  bool forwarded = false;
  bool locked = false;        // the key came from the key cache while the vault was locked
  std::int64_t deadline = 0;  // wall-clock ms at which the request gives up
};

struct PendingConfirm {
  ConfirmRequest request;
  std::uint64_t queued = 0;  // requests waiting, the shown one included
};

struct AgentLogEntry {
  std::int64_t at = 0;
  std::string key_name;
  std::string client;
  std::optional<std::string> host;
  bool allowed = false;
};

void write_json(core::JsonWriter& w, const ConfirmRequest& r);
void write_json(core::JsonWriter& w, const PendingConfirm& r);
void write_json(core::JsonWriter& w, const AgentLogEntry& r);

}  // namespace qm::app
