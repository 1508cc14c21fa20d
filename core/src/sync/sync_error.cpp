/*
 * Turns a sync failure into display text: network text gains a prefix, server text passes
 * unchanged, and an absent vault error yields an empty string.
 */
#include "qm/core/sync/sync_error.h"

namespace qm::core::sync {

std::string SyncError::message() const {
  switch (kind_) {
    case Kind::kNetwork:
      return "连不上服务器：" + text_;
    case Kind::kServer:
      return text_;
    case Kind::kRollback:
      return "服务器上的数据比本机记录的旧，可能被回滚或篡改，已停止同步";
    case Kind::kVault:
      return vault_ ? vault_->message() : std::string();
  }
  return text_;
}

}  // namespace qm::core::sync
