// app/shell/tray_feeds.h — what the tray reads from, and asks of, the subsystems whose state it
// shows. Each subsystem registers its feed with the state registry at start-up; a feed that is
// not registered shows as zero counts, no update and no key groups, and its menu actions do
// nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/core/result.h"

namespace qm::app::shell {

// The repositories: how many have new commits, and whether a batch is running.
class RepoTrayFeed {
 public:
  virtual ~RepoTrayFeed() = default;
  // The number of repositories with updates; takes the hub's own lock only.
  virtual std::uint64_t update_count() = 0;
  // True while a batch over the repositories (pull all, fetch all) is running.
  virtual bool is_busy() = 0;
  // Starts pulling every repository elsewhere and returns at once.
  virtual void pull_all_spawn() = 0;
};

// The repository secret files that wait for the user.
class SecretTrayFeed {
 public:
  virtual ~SecretTrayFeed() = default;
  // The number of secret files waiting to be resolved.
  virtual std::uint64_t pending_count() = 0;
};

// The AI-tool subscriptions.
class QuotaTrayFeed {
 public:
  virtual ~QuotaTrayFeed() = default;
  // The number of quota entries running low.
  virtual std::uint64_t low_count() = 0;
};

// What the updater knows of a newer release.
struct UpdateOffer {
  enum class Phase : std::uint8_t {
    kBusy,         // downloading or installing it
    kInstallable,  // known, and installation is allowed
    kBlocked,      // known, but installation is blocked
  };
  Phase phase = Phase::kInstallable;
  std::string version;  // the release's version text, without a leading "v"
  friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

class UpdaterTrayFeed {
 public:
  virtual ~UpdaterTrayFeed() = default;
  // The release the update item offers, or none when no newer release is known.
  virtual std::optional<UpdateOffer> available_version() = 0;
  // True when the updater's status names a reason that blocks installing now.
  virtual bool install_blocked() = 0;
  // Starts downloading and installing the known release as a task; returns at once.
  virtual void start_install() = 0;
};

// One SSH key group as the menu lists it.
struct KeyGroupChoice {
  std::string id;
  std::string name;
  friend bool operator==(const KeyGroupChoice&, const KeyGroupChoice&) = default;
};

// The SSH key groups, sorted by name, and the id the setting ssh_key_group names, if any.
struct KeyGroupMenu {
  std::vector<KeyGroupChoice> groups;
  std::optional<std::string> selected;
  friend bool operator==(const KeyGroupMenu&, const KeyGroupMenu&) = default;
};

class SshKeyGroupFeed {
 public:
  virtual ~SshKeyGroupFeed() = default;
  // The groups to choose from, or none when there is nothing to choose (no group exists, the
  // vault is locked).
  virtual std::optional<KeyGroupMenu> key_group_menu() = 0;
  // Makes the group (none: only the common keys) the one whose keys the agent offers and saves
  // the setting; the error's message goes to the log.
  virtual Result<void, CmdError> apply_key_group(std::optional<std::string> group_id) = 0;
};

// The account connection.
class SyncTrayFeed {
 public:
  virtual ~SyncTrayFeed() = default;
  // True when the vault is connected to an account server and the device token is stored.
  virtual bool has_session() = 0;
  // Asks the sync thread for a pass; returns at once.
  virtual void request_sync() = 0;
};

}  // namespace qm::app::shell
