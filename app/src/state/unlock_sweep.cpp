/*
 * Runs the blob sweep right after a successful unlock and keeps its result, so the report can be
 * written later by a separate call.
 */
#include "qm/app/state/unlock_sweep.h"

#include <string>

namespace qm::app {

core::DbResult<void> UnlockSweep::after(core::Vault& vault, core::DbResult<void> unlocked) {
  if (unlocked.ok())
    swept_ = core::vault_blobs_sweep(vault, claims_);
  // A failed sweep leaves the unlock result as it was; its error waits in swept_ for log().
  return unlocked;
}

void UnlockSweep::log(CommandLog& log) const {
  if (!swept_)
    return;
  if (!swept_->ok()) {
    log.warn(kCommandsLogTarget, "解锁时清理遗留的文件块失败：" + swept_->error().message());
    return;
  }
  const core::BlobSweep& swept = swept_->value();
  if (swept.files == 0 && swept.rows == 0)
    return;
  log.info(kCommandsLogTarget, "解锁时清理了没有记录的 " + std::to_string(swept.files) +
                                   " 个文件块和没有条目的 " + std::to_string(swept.rows) +
                                   " 条文件块记录，释放 " + std::to_string(swept.bytes) + " 字节");
}

}  // namespace qm::app
