/*
 * Holds the vault, the settings and the clock they share. The vault is replaced under vault_mutex_
 * and settings are copied out under settings_mutex_, while the clock is an atomic pointer read
 * without a lock.
 */
#include "qm/app/state/app_state.h"

#include "qm/app/state/settings_file.h"

namespace qm::app {

// Only the clock's address is kept, so the clock has to outlive this object.
AppState::AppState(std::filesystem::path data_dir, std::optional<core::Vault> vault,
                   Settings settings, const Clock& clock)
    : data_dir_(std::move(data_dir)),
      vault_path_(data_dir_ / kVaultFileName),
      clock_(&clock),
      vault_(std::move(vault)),
      settings_(std::move(settings)) {
  if (vault_)
    vault_->set_clock(clock);
}

void AppState::install_vault(core::Vault vault) {
  vault.set_clock(*clock_);
  std::lock_guard lock(vault_mutex_);
  vault_ = std::move(vault);
}

Settings AppState::settings_view() const {
  std::lock_guard lock(settings_mutex_);
  return settings_;
}

std::int64_t AppState::now_ms() const {
  return clock_.load()->wall_ms();
}

void AppState::set_clock(const Clock& clock) {
  clock_ = &clock;
  std::lock_guard lock(vault_mutex_);
  if (vault_)
    vault_->set_clock(clock);
}

// Takes no lock while reading settings_, so the caller must already hold settings_mutex_.
Result<Settings, CmdError> AppState::save_settings_locked() {
  auto saved = settings_save(data_dir_, settings_);
  if (!saved.ok())
    return CmdError::with_detail(ErrorCode::kInternal, "保存设置失败：", saved.error().text());
  return settings_;
}

}  // namespace qm::app
