// The vault's state, its recovery kit and Secret Key, this device's reset preview and the program's facts.

export interface VaultStatus {
  initialized: boolean;
  unlocked: boolean;
  secret_key_on_device: boolean;
  biometric_supported: boolean;
  biometric_available: boolean;
  biometric_issue: string | null;
  biometric_enabled: boolean;
  biometric_pending: boolean;
  password_required: boolean;
}

export interface RecoveryKit {
  secret_key: string;
  recovery_code: string | null;
}

export interface SecretKeyView {
  secret_key: string;
  email: string | null;
}

// What removing this device's data would touch.
export interface ResetPreview {
  email: string | null;
  admin: boolean;
  items: number | null;
  pending: boolean;
}

export interface AppInfo {
  version: string;
  commit: string | null;
  debug: boolean;
  os: string;
  arch: string;
  data_dir: string;
  log_dir: string | null;
  isolated: boolean;
  server: string;
}
