// The test peer behind the bridge: answers the vault, item, settings and sync commands the way
// the program's commands answer them (codes, messages, events), over an in-memory vault.
// Commands it does not know are answered like the program's dispatcher answers them.

const kCrockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
const kSecretKeyForm = /^QM1-[0-9A-HJKMNP-TV-Z]{6}(-[0-9A-HJKMNP-TV-Z]{5}){4}$/;
const kListedTypes = ["api_key", "ssh_key", "gpg_key", "git_repo", "ai_subscription", "file", "note"];
const kAllTypes = [...kListedTypes, "repo_secret", "group"];
const kNameMember = { file: "filename", note: "title" };

class CmdError {
  constructor(code, message) {
    this.code = code;
    this.message = message;
  }
}

const kLocked = () => new CmdError("locked", "保险库已锁定");
const kNotInitialized = () => new CmdError("not_initialized", "本地保险库尚未创建");
const kNotFound = () => new CmdError("not_found", "条目不存在");

function randomGroups(sizes) {
  return sizes
    .map((n) => Array.from({ length: n }, () => kCrockford[Math.floor(Math.random() * 32)]).join(""))
    .join("-");
}

function maskKey(key) {
  if (typeof key !== "string" || key.length <= 11) return "••••";
  const prefix = /^(sk-ant-|sk-proj-|sk-|ghp_|xai-|gsk_)/.exec(key)?.[1] ?? "";
  return prefix + "••••" + key.slice(-4);
}

function text(v) {
  return typeof v === "string" ? v : "";
}

function nonEmpty(v) {
  return typeof v === "string" && v !== "" ? v : null;
}

export function settingsDefault() {
  return {
    auto_lock_minutes: 15,
    clipboard_clear_secs: 30,
    biometric_enabled: false,
    biometric_pending: false,
    biometric_seen: false,
    shortcut_panel: "CommandOrControl+Shift+Space",
    shortcut_lock: "CommandOrControl+Shift+L",
    autostart_initialized: false,
    repo_root: null,
    repo_concurrency: 4,
    repo_fetch_minutes: 30,
    secret_auto: true,
    secret_patterns: [".env", ".env.*", "*.pem", "*.key", "*.p12", "*.pfx", "config/master.key", "credentials.json"],
    api_key_group: null,
    api_key_targets: {},
    ssh_mode: "agent",
    ssh_agent_persist: false,
    ssh_key_group: null,
    file_cache_mb: 1024,
    file_strip_metadata: true,
    quota_poll_minutes: 30,
    quota_notify: true,
    quota_renew_days: 3,
    update_auto: true,
    update_notified: null,
    web_apps: [],
  };
}

export class FakeBackend {
  constructor() {
    this.vault = null; // {password, secretKey, email, unlocked, lastPasswordUnlock}
    this.keystore = new Map(); // "secret-key" -> text
    this.items = new Map();
    this.settings = settingsDefault();
    // What Windows Hello offers in this run, and how its next prompt ends ("ok" or "cancelled").
    this.biometric = { supported: false, available: false, issue: null, prompt: "ok" };
    this.serverAccount = null; // {email, password, secretKey}: what a new device may sign in to
    this.calls = [];
    this.listeners = new Set();
    this.now = () => Date.now();
  }

  onEvent(listener) {
    this.listeners.add(listener);
  }

  emit(name, payload = null) {
    for (const l of this.listeners) l(name, payload);
  }

  // A seeded item as the back end would hold it.
  addItem(type, body, { updatedAt, deleted = false } = {}) {
    const id = crypto.randomUUID();
    this.items.set(id, { id, type, body, updated_at: updatedAt ?? this.now(), deleted });
    return id;
  }

  summary(item) {
    const b = item.body ?? {};
    const titleMember = item.type === "repo_secret" ? "path" : kNameMember[item.type] ?? "name";
    const subtitle = {
      api_key: () => maskKey(b.key),
      ssh_key: () => [text(b.algorithm), text(b.fingerprint)].filter((s) => s).join(" · "),
      gpg_key: () => text(b.fingerprint),
      git_repo: () => text(b.url),
      ai_subscription: () => text(b.plan),
      file: () => text(b.mime),
      group: () => text(b.kind),
    }[item.type];
    const out = {
      id: item.id,
      type: item.type,
      title: text(b[titleMember]),
      subtitle: subtitle ? subtitle() : "",
      provider: nonEmpty(b.provider),
      expires_at: nonEmpty(b.expires_at),
      tags: Array.isArray(b.tags) ? b.tags.filter((t) => typeof t === "string") : [],
      group_id: nonEmpty(b.group_id),
    };
    if (item.type === "file")
      out.file = {
        mime: text(b.mime),
        size: b.size ?? 0,
        category: nonEmpty(b.category) ?? "other",
        sensitive: b.sensitive === true,
        width: b.width ?? null,
        height: b.height ?? null,
        has_thumb: false,
        has_preview: false,
      };
    if (item.type === "note") out.note = { format: nonEmpty(b.format) ?? "plain", accounts: [] };
    out.updated_at = item.updated_at;
    out.deleted = item.deleted;
    return out;
  }

  unlockedVault() {
    if (!this.vault) throw kNotInitialized();
    if (!this.vault.unlocked) throw kLocked();
  }

  listed(filter) {
    return [...this.items.values()]
      .filter(filter)
      .sort((a, b) => b.updated_at - a.updated_at)
      .map((i) => this.summary(i));
  }

  passwordRequired() {
    return this.now() - this.vault.lastPasswordUnlock >= 1_209_600_000;
  }

  // Answers one call as the bridge does: "o" + JSON, "e" + JSON of the error, "b" + base64.
  handle(cmd, argsJson) {
    this.calls.push({ cmd, args: argsJson ? JSON.parse(argsJson) : null });
    const command = this.commands[cmd];
    if (!command) return "e" + JSON.stringify(`Command ${cmd} not found`);
    try {
      const result = command.call(this, argsJson ? JSON.parse(argsJson) : {});
      return "o" + JSON.stringify(result === undefined ? null : result);
    } catch (error) {
      if (error instanceof CmdError) return "e" + JSON.stringify({ code: error.code, message: error.message });
      return "e" + JSON.stringify(String(error));
    }
  }

  commands = {
    status() {
      const s = this.settings;
      if (!this.vault)
        return {
          initialized: false,
          unlocked: false,
          secret_key_on_device: false,
          biometric_supported: false,
          biometric_available: false,
          biometric_issue: null,
          biometric_enabled: false,
          biometric_pending: false,
          password_required: true,
        };
      return {
        initialized: true,
        unlocked: this.vault.unlocked,
        secret_key_on_device: this.keystore.has("secret-key"),
        biometric_supported: this.biometric.supported,
        biometric_available: this.biometric.available,
        biometric_issue: this.biometric.issue,
        biometric_enabled: s.biometric_enabled,
        biometric_pending: s.biometric_enabled && s.biometric_pending,
        password_required: this.passwordRequired(),
      };
    },

    create_vault({ password, email, withRecoveryCode }) {
      if (this.vault) throw new CmdError("already_exists", "本地保险库已存在");
      const secretKey = "QM1-" + randomGroups([6, 5, 5, 5, 5]);
      const recoveryCode = withRecoveryCode ? randomGroups([4, 4, 4, 4, 4, 4, 4, 4]) : null;
      this.vault = { password, secretKey, email, unlocked: true, lastPasswordUnlock: this.now() };
      this.keystore.set("secret-key", secretKey);
      this.emit("vault-changed");
      return { secret_key: secretKey, recovery_code: recoveryCode };
    },

    unlock_with_password({ password, secretKey }) {
      if (!this.vault) throw kNotInitialized();
      let key;
      if (typeof secretKey === "string" && secretKey.trim() !== "") {
        key = secretKey.trim().toUpperCase();
        if (!kSecretKeyForm.test(key)) throw new CmdError("secret_key_format", "Secret Key 格式不正确");
      } else {
        key = this.keystore.get("secret-key");
        if (key === undefined)
          throw new CmdError("secret_key_missing", "本机没有保存 Secret Key，请输入恢复包上的 Secret Key");
      }
      if (password !== this.vault.password || key !== this.vault.secretKey)
        throw new CmdError("wrong_credentials", "主密码或 Secret Key 不正确");
      this.vault.unlocked = true;
      this.vault.lastPasswordUnlock = this.now();
      if (secretKey !== null && secretKey !== undefined) this.keystore.set("secret-key", key);
      this.emit("vault-changed");
      return null;
    },

    unlock_with_biometric() {
      if (!this.vault) throw kNotInitialized();
      if (this.passwordRequired())
        throw new CmdError("password_required", "已超过 14 天未输入主密码，请输入主密码解锁");
      if (!this.settings.biometric_enabled) throw new CmdError("biometric_not_enabled", "未启用生物识别解锁");
      if (this.biometric.prompt === "cancelled") throw new CmdError("cancelled", "用户取消了验证");
      this.vault.unlocked = true;
      this.emit("vault-changed");
      return null;
    },

    lock() {
      if (!this.vault || this.vault.unlocked) {
        if (this.vault) this.vault.unlocked = false;
        this.emit("vault-changed");
      }
      return null;
    },

    list_items({ itemType }) {
      if (itemType != null && !kAllTypes.includes(itemType))
        throw new CmdError("bad_request", "未知类型 " + itemType);
      this.unlockedVault();
      return this.listed((i) => !i.deleted && (itemType == null ? kListedTypes.includes(i.type) : i.type === itemType));
    },

    search_items({ query }) {
      this.unlockedVault();
      const terms = String(query).split(/\s+/u).filter((t) => t !== "").map((t) => t.toLowerCase());
      const live = this.listed((i) => !i.deleted && kListedTypes.includes(i.type));
      if (terms.length === 0) return live;
      const found = live.filter((s) => {
        const hay = [s.title, s.subtitle, s.provider ?? "", ...s.tags].join(" ").toLowerCase();
        return terms.every((t) => hay.includes(t));
      });
      const first = found.filter((s) => s.title.toLowerCase().startsWith(terms[0]));
      return [...first, ...found.filter((s) => !first.includes(s))];
    },

    list_trash() {
      this.unlockedVault();
      return this.listed((i) => i.deleted);
    },

    create_item({ itemType, data }) {
      if (!kAllTypes.includes(itemType)) throw new CmdError("bad_request", "未知类型 " + itemType);
      if (!data || typeof data !== "object" || Array.isArray(data))
        throw new CmdError("bad_request", "data 必须是对象");
      if (text(data[kNameMember[itemType] ?? "name"]).trim() === "") throw new CmdError("bad_request", "名称不能为空");
      this.unlockedVault();
      const id = this.addItem(itemType, data);
      this.emit("items-changed");
      return this.summary(this.items.get(id));
    },

    delete_item({ id }) {
      return this.setDeleted(id, true);
    },

    restore_item({ id }) {
      return this.setDeleted(id, false);
    },

    purge_item({ id }) {
      this.unlockedVault();
      this.items.delete(id);
      this.emit("items-changed");
      return null;
    },

    get_settings() {
      return this.settings;
    },

    shortcut_info() {
      const binding = (accel, def) => ({ accel, default: def, error: null });
      return {
        panel: binding(this.settings.shortcut_panel, "CommandOrControl+Shift+Space"),
        lock: binding(this.settings.shortcut_lock, "CommandOrControl+Shift+L"),
      };
    },

    sync_info() {
      return {
        default_server: "https://sync.example.test",
        remote: null,
        status: { phase: "off", last_sync_at: null, message: null, last_conflicts: 0, realtime: false },
      };
    },

    sync_login_new_device({ email, password, secretKey }) {
      if (this.vault) throw new CmdError("already_exists", "本机已有保险库");
      const key = String(secretKey).trim().toUpperCase();
      if (!kSecretKeyForm.test(key)) throw new CmdError("secret_key_format", "Secret Key 格式不正确");
      const account = this.serverAccount;
      if (!account || account.email !== email || account.password !== password || account.secretKey !== key)
        throw new CmdError("invalid_credentials", "邮箱、主密码或 Secret Key 不正确");
      this.vault = { password, secretKey: key, email, unlocked: true, lastPasswordUnlock: this.now() };
      this.keystore.set("secret-key", key);
      this.emit("vault-changed");
      return null;
    },

    hide_panel() {
      return null;
    },

    open_main_window() {
      return null;
    },
  };

  setDeleted(id, deleted) {
    this.unlockedVault();
    const item = this.items.get(id);
    if (!item) throw kNotFound();
    item.deleted = deleted;
    item.updated_at = Math.max(this.now(), item.updated_at + 1);
    this.emit("items-changed");
    return null;
  }
}
