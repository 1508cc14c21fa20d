/*
 * Applies the cache limit from the settings and answers the commands for cache usage, clearing and
 * the offline flag. Both evictions first collect the hub's spared ids, the previewed item and the
 * items in use, and hand them to the vault along with a limit. Commands that change what is local
 * emit kFilesChanged once the vault call has succeeded.
 */
#include "qm/app/files/cache_commands.h"

#include "qm/app/events/events.h"
#include "qm/core/vault/file_cache.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {

std::uint64_t file_cache_limit_bytes(AppState& state) {
  const std::uint32_t mb = state.read_settings([](const Settings& s) { return s.file_cache_mb; });
  // Widened before multiplying: a setting of 4096 gives 4294967296 bytes, one more than 32 bits
  // can hold.
  return std::uint64_t{mb} * 1048576;
}

// Failure is logged and not returned, so file_content can still answer with content it has already
// loaded.
void file_cache_enforce(AppState& state, const FileHub& hub, CommandLog& log) {
  const std::uint64_t limit = file_cache_limit_bytes(state);
  const std::vector<std::string> spared = hub.spared_ids();
  auto evicted = state.with_vault(
      [&](core::Vault& vault) { return core::blob_cache_evict(vault, limit, spared); });
  if (!evicted.ok())
    log.warn(kFilesLogTarget, "淘汰文件缓存失败：" + evicted.error().message);
  else if (evicted.value() > 0)
    log.info(kFilesLogTarget,
             "文件缓存超过上限，淘汰了 " + std::to_string(evicted.value()) + " 字节");
}

Result<FileCacheInfo, CmdError> file_cache_info(AppState& state) {
  QM_TRY_ASSIGN(const core::BlobUsage usage, state.with_vault(core::blob_usage));
  return FileCacheInfo{usage.cached, usage.pending, usage.derived, file_cache_limit_bytes(state)};
}

Result<std::uint64_t, CmdError> file_cache_clear(AppState& state, FileHub& hub, AppHandle& app) {
  const std::vector<std::string> spared = hub.spared_ids();
  QM_TRY_ASSIGN(const std::uint64_t evicted, state.with_vault([&](core::Vault& vault) {
    // With a limit of 0 no cached size is acceptable, so only the spared ids hold anything back.
    return core::blob_cache_evict(vault, 0, spared);
  }));
  emit_change(app.events(), ChangeEvent::kFilesChanged);
  return evicted;
}

Result<Nothing, CmdError> file_set_offline(AppState& state, FileHub& hub, AppHandle& app,
                                           std::string id, bool offline) {
  // file_get tests only whether the value exists, so off is passed as nullopt; a stored "0" would
  // read as on.
  QM_TRY(state.with_vault([&](core::Vault& vault) {
    return core::device_local_set(vault, id, "offline",
                                  offline ? std::optional<std::string_view>("1") : std::nullopt);
  }));
  hub.wake_transfer();
  emit_change(app.events(), ChangeEvent::kFilesChanged);
  return Nothing{};
}

}  // namespace qm::app
