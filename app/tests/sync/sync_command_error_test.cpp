/*
 * Runs a table of SyncError values through sync_command_error and checks the code and the message
 * of each resulting CmdError. The rows cover connection failures, server replies, the rollback
 * error and a wrapped VaultError, so a change to the mapping shows up here as a changed code or
 * text.
 */
#include "qm/app/sync/sync_account_server.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qm/core/sync/sync_error.h"
#include "qm/core/vault_error.h"

namespace qm::app {
namespace {

using core::sync::SyncError;

// Every error of the account server a command meets becomes one of a closed set of codes: the
// server's own word only when the views know it, byte for byte, "sync" for everything else.
TEST(SyncCommandErrorTest, EachVariantGetsItsCodeAndKeepsItsText) {
  // The HTTP status does not pick the code: 401 appears with "unauthorized", "invalid_credentials"
  // and "sync". "Unauthorized" and "unauthorized " share status and text with the accepted
  // "unauthorized", so only the capital or the trailing space sends them to "sync".
  const struct {
    SyncError error;
    std::string_view code;
    // Owns its text, because the last row takes it from a temporary VaultError that is gone once
    // the table is built.
    std::string message;
  } kCases[] = {
      {SyncError::network("Connection refused"), "network", "连不上服务器：Connection refused"},
      {SyncError::server(423, "locked", "账号已锁定"), "locked", "账号已锁定"},
      {SyncError::server(0, "network", "网络"), "network", "网络"},
      {SyncError::server(409, "conflict", "已存在"), "conflict", "已存在"},
      {SyncError::server(403, "disabled", "账号已停用"), "disabled", "账号已停用"},
      {SyncError::server(403, "forbidden", "不能修改管理员"), "forbidden", "不能修改管理员"},
      {SyncError::server(401, "unauthorized", "登录已失效"), "unauthorized", "登录已失效"},
      {SyncError::server(400, "invite_invalid", "邀请码无效"), "invite_invalid", "邀请码无效"},
      {SyncError::server(409, "account_mismatch", "另一个账号"), "account_mismatch", "另一个账号"},
      {SyncError::server(401, "invalid_credentials", "邮箱或密码错误"), "invalid_credentials",
       "邮箱或密码错误"},
      {SyncError::server(502, "http", "服务器返回 502 Bad Gateway"), "sync",
       "服务器返回 502 Bad Gateway"},
      {SyncError::server(401, "Unauthorized", "登录已失效"), "sync", "登录已失效"},
      {SyncError::server(401, "unauthorized ", "登录已失效"), "sync", "登录已失效"},
      {SyncError::server(507, "quota_exceeded", "存储空间不足"), "sync", "存储空间不足"},
      {SyncError::server(400, "last_admin", "最后一个管理员"), "sync", "最后一个管理员"},
      {SyncError::rollback(), "sync", "服务器上的数据比本机记录的旧，可能被回滚或篡改，已停止同步"},
      {SyncError(core::VaultError::corrupt("item type")), "sync",
       core::VaultError::corrupt("item type").message()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error.message());
    const CmdError mapped = sync_command_error(c.error);
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(cmd_error_code_text(mapped.code), c.code);
    EXPECT_EQ(mapped.message, c.message);
  }
}

}  // namespace
}  // namespace qm::app
