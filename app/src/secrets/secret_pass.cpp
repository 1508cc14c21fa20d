/*
 * Compares each tracked file on disk with its vault entry and brings the two together when
 * automatic mode is on. secret_worker_pass lists the entries and lets EntryDecider settle them one
 * by one, writing to disk or vault as needed. The resulting states go to the hub, and windows and
 * tray are told only when something differs. The return value asks for another look soon.
 */
#include "qm/app/secrets/secret_pass.h"

#include <set>

#include "qm/app/secrets/secret_vault.h"

namespace qm::app {
namespace {

using SecretKind = SecretStateKind;

// An editor may still be writing a file changed less than two seconds ago.
constexpr std::int64_t kSettleMs = 2'000;

struct Decision {
  SecretState state;
  bool stored = false;  // a disk version went into the vault
  bool retry = false;   // look again in 3 s
};

SecretState secret_state_of(SecretKind kind) {
  return {kind, {}};
}
SecretState secret_blocked(std::string reason) {
  return {SecretKind::kBlocked, std::move(reason)};
}

// A file without a time counts as settled, and so does one dated in the future, which would
// otherwise wait until the clock caught up. An age of 1,999 ms is too young, 2,000 ms is enough.
bool disk_settled(const DiskSecretFile& disk, std::int64_t now) {
  if (!disk.modified_ms)
    return true;
  const std::int64_t age = now - *disk.modified_ms;
  return age < 0 || age >= kSettleMs;
}

// Holds references to the services and the install id, so the listing that owns the id must
// outlive it.
class EntryDecider {
 public:
  EntryDecider(SecretServices& services, const std::string& install_id, bool automatic)
      : s_(services), install_id_(install_id), auto_(automatic) {}

  // Rules out entries that can't be handled here, then compares three hashes: disk, vault and
  // base, the version this device last had on both sides.
  Decision decide(const SecretFileEntry& e) {
    const SecretFile& f = e.file;
    if (secret_of_other_device(f, install_id_))
      return {secret_state_of(SecretKind::kOtherDevice)};
    if (!e.repo_dir)
      return {secret_state_of(SecretKind::kNotCloned)};
    auto target = secret_path_guard(*e.repo_dir, f.path);
    if (!target.ok())
      return {secret_blocked(target.error().text())};
    auto read = secret_file_read(*target);
    if (!read.ok())
      return {secret_blocked(read.error().text())};
    if (f.conflict)
      return {secret_state_of(SecretKind::kVaultConflict)};
    const std::optional<DiskSecretFile>& disk = *read;
    const std::optional<std::string>& base = e.base_sha256;
    // With a base the file was here before and is gone, so the deletion is reported and not
    // undone. Without one it has not been written here yet, and the vault version goes to disk.
    if (!disk)
      return base ? Decision{secret_state_of(SecretKind::kLocalDeleted)}
                  : vault_to_disk(e, *target, std::nullopt);
    const std::string& d = disk->sha256;
    const std::string& v = f.sha256;
    if (d == v) {
      if (base == d)
        return {secret_state_of(SecretKind::kInSync)};
      // Both sides already agree; only the base is behind, so no content is moved.
      return set_base(e, v);
    }
    // The side that still equals the base is the old one. With base A, disk B and vault A the disk
    // goes to the vault; with base A, disk A and vault B the vault goes to disk. Base A, disk B
    // and vault C is a conflict, as are two different versions without a base.
    if (!base || (*base != v && *base != d))
      return {secret_state_of(SecretKind::kConflict)};
    if (*base == v)
      return disk_to_vault(e, *disk);
    return vault_to_disk(e, *target, d);
  }

 private:
  Decision set_base(const SecretFileEntry& e, const std::string& v) {
    auto stored = secret_set_base(s_.state(), e.file.id, v);
    if (!stored.ok())
      return {secret_blocked(stored.error().message)};
    return {secret_state_of(SecretKind::kInSync)};
  }

  // `disk_sha` is what the decision saw at the target (none: no file).
  Decision vault_to_disk(const SecretFileEntry& e, const SecretTarget& target,
                         std::optional<std::string> disk_sha) {
    // In manual mode the difference is only reported.
    if (!auto_)
      return {secret_state_of(SecretKind::kVaultChanged)};
    // Asked right before the write, so that the secret does not land where git would pick it up.
    if (auto ignored = secret_ignore_check(*e.repo_dir, e.file.path); !ignored.ok())
      return {secret_blocked(ignored.error().text())};
    auto written = secret_file_write(target, e.file.content.view(), e.file.mode,
                                     SecretExpectation{std::move(disk_sha)}, s_.write_fault());
    if (!written.ok()) {
      // The user saved the file meanwhile: their edit wins and is looked at again soon.
      if (written.error().changed)
        return {secret_state_of(SecretKind::kLocalChanged), false, true};
      return {secret_blocked(written.error().text)};
    }
    // The base moves only after the write has succeeded. If recording it fails, the next pass
    // finds disk and vault equal and records it then.
    return set_base(e, e.file.sha256);
  }

  Decision disk_to_vault(const SecretFileEntry& e, const DiskSecretFile& disk) {
    if (!auto_)
      return {secret_state_of(SecretKind::kLocalChanged)};
    if (!disk_settled(disk, s_.now_ms()))
      return {secret_state_of(SecretKind::kLocalChanged), false, true};
    auto accepted = secret_accept_disk(s_.state(), e, disk);
    if (!accepted.ok())
      return {secret_blocked(accepted.error().message)};
    // False means that the vault entry changed after it was listed, so the decision is stale and
    // must be made again.
    if (!accepted.value())
      return {secret_state_of(SecretKind::kLocalChanged), false, true};
    return {secret_state_of(SecretKind::kInSync), true, false};
  }

  SecretServices& s_;
  const std::string& install_id_;
  bool auto_;
};

bool secret_vault_open(AppState& state) {
  return state.with_vault_slot([](std::optional<core::Vault>& v) { return v && v->is_unlocked(); });
}

// Whether the state differs from the one recorded before, as the windows would see it.
bool state_changed(SecretHub& hub, const std::string& id, const SecretState& now) {
  return hub.with_states([&](SecretStates& states) {
    const auto it = states.find(id);
    return it == states.end() || !(it->second.state == now);
  });
}

}  // namespace

std::optional<std::chrono::milliseconds> secret_pass_wait(bool again) {
  return again ? kSecretRetryWait : kSecretWorker.period;
}

bool secret_worker_pass(SecretServices& services) {
  if (!secret_vault_open(services.state()))
    return false;
  SecretHub& hub = services.hub();
  // Held for the listing and all decisions, so other work under this lock can't run in between.
  std::lock_guard work(hub.work_lock());
  auto listing = secret_files_of_repo(services.state(), std::nullopt);
  if (!listing.ok())
    return false;
  const bool automatic =
      services.state().read_settings([](const Settings& s) { return s.secret_auto; });
  std::set<std::string, std::less<>> ids;
  for (const SecretFileEntry& e : listing->entries)
    ids.insert(e.file.id);

  EntryDecider decider(services, listing->install_id, automatic);
  bool retry = false;
  bool stored = false;
  bool changed = false;
  for (const SecretFileEntry& e : listing->entries) {
    Decision d = decider.decide(e);
    retry = retry || (d.retry && automatic);
    stored = stored || d.stored;
    // Must come before set_state, which replaces the old state and moves the new one away.
    changed = state_changed(hub, e.file.id, d.state) || changed;
    hub.set_state(e.file.id, std::move(d.state), services.now_ms());
  }
  // Drops the states of entries that are no longer listed; left in place, they could still add to
  // the pending count below.
  const bool shrank = hub.with_states([&](SecretStates& states) {
    return std::erase_if(states, [&](const auto& entry) { return !ids.contains(entry.first); }) > 0;
  });
  if (stored || changed || shrank)
    services.announce(stored);
  if (hub.tray_count_changed(hub.pending_count()))
    services.tray_refresh();
  return retry;
}

}  // namespace qm::app
