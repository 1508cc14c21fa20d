// app/items/ssh_item_body.h — the body of an ssh_key item: filling its key members from a parsed
// key, and the check and completion every ssh_key body passes before the item commands store it.
#pragma once

#include <nlohmann/json.hpp>

#include "qm/app/command/cmd_error.h"
#include "qm/core/result.h"
#include "qm/ssh/key_error.h"
#include "qm/ssh/private_key.h"

namespace qm::app {

inline constexpr std::string_view kPrivateKeyEmpty = "私钥不能为空";

// A key error as the commands answer it: "need_passphrase", "wrong_passphrase", or "bad_key" for
// refused and unreadable keys; the message is the error's own text.
CmdError ssh_key_error_code(const ssh::KeyError& error);

// Writes "private_key" (the unencrypted OpenSSH text), "algorithm", "public_key", "fingerprint"
// and "comment" of the key into the body, replacing members of those names. When the OpenSSH text
// cannot be made, answers the key error and writes nothing.
Result<void, CmdError> ssh_key_fill_body(nlohmann::json& body, const ssh::PrivateKey& key);

// Checks and completes a new ssh_key body (an object) against the stored one (null for a new
// item): "private_key" must be a string that is not blank ("bad_request" "私钥不能为空"); an
// unchanged key is re-read as the stored OpenSSH text, a new one parsed by the import rules without
// passphrase; the key members are then rewritten from the key, and "agent_enabled" and
// "require_confirm" that are not booleans take the stored body's booleans, else true. On failure
// the body is unchanged.
Result<void, CmdError> ssh_item_prepare(const nlohmann::json& stored, nlohmann::json& body);

}  // namespace qm::app
