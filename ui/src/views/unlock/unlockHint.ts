// The hint line under the unlock button, and when Windows Hello may be offered.
import type { VaultStatus } from "../../api/types";

export function canUseBiometric(s: VaultStatus): boolean {
  return s.biometric_enabled && !s.biometric_pending && s.biometric_available && !s.password_required;
}

export const kBiometricIssues: Record<string, string> = {
  not_enrolled: "还没有录入指纹",
  offline: "Windows Hello 暂时不可用（合盖或键盘未连接）",
  lockout: "Windows Hello 已被锁定",
};

export function unlockHint(s: VaultStatus): string | null {
  if (!s.biometric_enabled || s.password_required) return null;
  if (s.biometric_pending && s.biometric_available) return "用主密码解锁后，Windows Hello 解锁即完成启用";
  if (s.biometric_available && !s.biometric_pending) return null;
  const reason = (s.biometric_issue && kBiometricIssues[s.biometric_issue]) || "Windows Hello 当前不可用";
  return `${reason}，请输入主密码`;
}
