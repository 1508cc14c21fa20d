// app/files/verify_commands.h — the identity check that opens the sensitive files for five
// minutes: the master password, or the platform's biometric check where one is set up.
#pragma once

#include "qm/app/command/app_handle.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/util/secret.h"

namespace qm::app {

inline constexpr std::string_view kBiometricNotEnabledText =
    "没有开启 Windows Hello 解锁，请输入主密码";
inline constexpr std::string_view kBiometricPendingText =
    "Windows Hello 解锁还没有完成启用，请输入主密码";
inline constexpr std::string_view kNoBiometricCheckText = "本机不支持生物识别，打开前要验证主密码";

// file_verify's refusal while the biometric unlock is not enabled: kBiometricNotEnabledText, or
// kNoBiometricCheckText where the platform has no biometric check at all (Linux), whose identity
// check is the master password's alone; it is said in the import dialog's words rather than by
// naming a check this machine does not have.
CmdError file_verify_not_enabled(platform::BiometricKeys& biometric);

// `file_verify_password`: proves the password against the stored wrap (the vault may stay
// locked; nothing changes in it), then opens the window and sends "file-verified".
// not_initialized, the Secret Key loader's errors, wrong_credentials "主密码不正确"; a failure
// leaves the window as it was.
Result<Nothing, CmdError> file_verify_password(AppState& state, FileHub& hub,
                                               VaultServices& services, SecretString password);

// `file_verify`: the biometric check. biometric_unavailable when the biometric unlock is not
// enabled or not completed, before the platform is asked; then when the platform has no key
// credentials; cancelled or biometric_failed from the prompt.
Result<Nothing, CmdError> file_verify(AppState& state, FileHub& hub, VaultServices& services);

// `file_verified`: whether the window is open now.
bool file_verified(FileHub& hub);

}  // namespace qm::app
