// The settings page: every per-device setting, Windows Hello, the two global shortcuts, launch at
// login, the Secret Key and the master password, and the way to the about page.
import "./settings.css";
import {
  ChevronRight, Clipboard, FileLock2, Fingerprint, Gauge, GitBranch, Keyboard, KeyRound, Lock, Power, ShieldCheck,
} from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import type { AppInfo, RepoList, Settings, SettingsPatch, ShortcutInfo, UpdateStatus, VaultStatus } from "../../api/types";
import { Alert, AppIcon, Kbd, PageHeader } from "../../components/basics";
import { Switch } from "../../components/inputs";
import { homeRelative } from "../../lib/fields";
import { ctrlShortcut, versionLabel } from "../../lib/format";
import { kChoices } from "../../lib/settings";
import { updateOffered } from "../../lib/updateStatus";
import { useShortcutInfo } from "../../stores/shellStores";
import { useUpdateInfo } from "../../stores/updateInfo";
import { kBiometricIssues } from "../unlock/unlockHint";
import { useAppInfo } from "./AboutPage";
import { FileCacheRows } from "./FileCacheRows";
import { SecretFileRows } from "./SecretFileRows";
import { MasterPasswordPanel, SecretKeyPanel } from "./SecretSections";
import { ChoiceControl, SettingsRow, SettingsSection } from "./SettingsParts";
import { ShortcutRow } from "./ShortcutRow";
import { UpdateRow } from "../updater/UpdateRow";
import { useBusy } from "../../components/useBusy";

export function SettingsPage(props: { onSettings: (s: Settings) => void; onAbout: () => void }) {
  const { onSettings } = props;
  const [settings, setSettings] = useState<Settings | null>(null);
  const info = useAppInfo();
  const update = useUpdateInfo();

  useEffect(() => {
    let live = true;
    call("get_settings").then(
      (s) => live && setSettings(s),
      (e) => live && toast.error(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  const save = useCallback(
    async (patch: SettingsPatch) => {
      try {
        const next = await call("update_settings_cmd", { patch });
        setSettings(next);
        onSettings(next);
        toast.success("已保存");
      } catch (e) {
        toast.error(errorMessage(e));
      }
    },
    [onSettings],
  );

  return (
    <div className="page settings-page">
      <PageHeader title="设置" subtitle="这些设置只保存在本机，不会同步。" />
      {settings && (
        <div className="settings-stack">
          <SettingsSection icon={<Lock size={16} />} title="自动锁定" description="系统锁屏和休眠时也会立即锁定">
            <SettingsRow label="空闲多久后锁定">
              <ChoiceControl
                choice={kChoices.auto_lock_minutes}
                value={settings.auto_lock_minutes}
                onChange={(v) => void save({ auto_lock_minutes: v })}
              />
            </SettingsRow>
          </SettingsSection>

          <BiometricSection settings={settings} onChanged={(s) => setSettings(s)} />

          <SettingsSection icon={<Clipboard size={16} />} title="剪贴板" description="复制的内容不会进入剪贴板历史和云剪贴板">
            <SettingsRow label="复制后自动清空" hint="仅当剪贴板内容没有被你改动时才清空">
              <ChoiceControl
                choice={kChoices.clipboard_clear_secs}
                value={settings.clipboard_clear_secs}
                onChange={(v) => void save({ clipboard_clear_secs: v })}
              />
            </SettingsRow>
          </SettingsSection>

          <SettingsSection icon={<FileLock2 size={16} />} title="文件保险箱" description="原文件按需从服务器下载，本机只缓存最近打开过的">
            <SettingsRow label="导入照片时默认去除位置和设备信息" hint="GPS 坐标、相机型号等，画面不变；导入时可以单独改">
              <Switch
                label="导入照片时默认去除位置和设备信息"
                checked={settings.file_strip_metadata}
                onCheckedChange={(v) => void save({ file_strip_metadata: v })}
              />
            </SettingsRow>
            <FileCacheRows settings={settings} onSave={save} />
          </SettingsSection>

          <SettingsSection icon={<Gauge size={16} />} title="AI 余量" description="解锁后在后台查询各订阅的用量，快照只存本机">
            <SettingsRow label="查询间隔">
              <ChoiceControl
                choice={kChoices.quota_poll_minutes}
                value={settings.quota_poll_minutes}
                onChange={(v) => void save({ quota_poll_minutes: v })}
              />
            </SettingsRow>
            <SettingsRow label="系统通知" hint="余量低于各订阅设的阈值时提醒一次，恢复后再变低才再提醒">
              <Switch label="系统通知" checked={settings.quota_notify} onCheckedChange={(v) => void save({ quota_notify: v })} />
            </SettingsRow>
            <SettingsRow label="续费提醒" hint="没有接口的订阅按填写的续费日提醒">
              <ChoiceControl
                choice={kChoices.quota_renew_days}
                value={settings.quota_renew_days}
                onChange={(v) => void save({ quota_renew_days: v })}
              />
            </SettingsRow>
          </SettingsSection>

          <RepoSection settings={settings} onSave={save} />

          <ShortcutSection />

          <SettingsSection icon={<Power size={16} />} title="启动与更新" description="开机后在通知区域待命；有新版本时一键更新">
            <AutostartRow info={info} />
            <SettingsRow label="自动检查更新" hint="每 6 小时检查一次，有新版本时在托盘菜单里提示，由你决定何时安装">
              <Switch label="自动检查更新" checked={settings.update_auto} onCheckedChange={(v) => void save({ update_auto: v })} />
            </SettingsRow>
            <UpdateRow update={update} onViewUpdate={props.onAbout} />
          </SettingsSection>

          <SettingsSection icon={<KeyRound size={16} />} title="Secret Key" description="在新电脑上登录时，要和邮箱、主密码一起输入">
            <SecretKeyPanel clipboardClearSecs={settings.clipboard_clear_secs} />
          </SettingsSection>

          <SettingsSection icon={<ShieldCheck size={16} />} title="主密码" description="修改主密码只重新包装 Vault Key，数据不动">
            <MasterPasswordPanel />
          </SettingsSection>

          <AboutLink info={info} update={update.status} onOpen={props.onAbout} />
        </div>
      )}
    </div>
  );
}

function BiometricSection(props: { settings: Settings; onChanged: (s: Settings) => void }) {
  const { settings } = props;
  const [status, setStatus] = useState<VaultStatus | null>(null);
  useEffect(() => {
    let live = true;
    call("status").then(
      (s) => live && setStatus(s),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  const supported = status?.biometric_supported ?? false;

  const toggle = async (enabled: boolean) => {
    try {
      await call("set_biometric", { enabled });
      props.onChanged({ ...settings, biometric_enabled: enabled });
      if (!enabled) {
        toast.success("已关闭生物识别解锁");
        return;
      }
      const now = await call("status");
      setStatus(now);
      toast.success(now.biometric_pending ? "已开启，将在 Windows Hello 可用时完成启用" : "已启用 Windows Hello 解锁");
    } catch (e) {
      if (errorCode(e) !== "cancelled") toast.error(errorMessage(e));
    }
  };

  // A system without the facility gets no card, unless it was switched on before (so that it
  // can be switched off).
  if (!status || (!supported && !settings.biometric_enabled)) return null;

  let note = null;
  if (status && settings.biometric_enabled && status.biometric_pending)
    note = (
      <Alert tone="amber">
        将在 Windows Hello 可用时完成启用：
        {status.biometric_available ? "下次用主密码解锁时自动完成，不用再验证指纹" : "届时用主密码解锁一次即可"}
      </Alert>
    );
  else if (status && supported && !status.biometric_available) {
    const reason = (status.biometric_issue && kBiometricIssues[status.biometric_issue]) || "Windows Hello 当前不可用";
    const tail = settings.biometric_enabled ? "，解锁时改用主密码" : status.biometric_issue === "offline" ? "，现在也可以开启" : "";
    note = <p className="settings-note">{reason + tail}</p>;
  }

  return (
    <SettingsSection icon={<Fingerprint size={16} />} title="快速解锁" description="用 Windows Hello 代替输入主密码">
      <SettingsRow
        label="在 Windows Hello 可用时用它解锁"
        hint={supported ? "密钥由 TPM 中的 Hello 凭据保护；每 14 天仍需输入一次主密码" : "本机不支持或尚未设置 Windows Hello"}
      >
        <Switch
          label="在 Windows Hello 可用时用它解锁"
          checked={settings.biometric_enabled}
          disabled={!supported && !settings.biometric_enabled}
          onCheckedChange={(v) => void toggle(v)}
        />
      </SettingsRow>
      {note}
    </SettingsSection>
  );
}

// The repositories' settings: the clone root (loaded again whenever repo_root changes), how many
// repositories a batch runs at once, the background fetch and the git found.
function RepoSection(props: { settings: Settings; onSave: (patch: SettingsPatch) => Promise<void> }) {
  const { settings } = props;
  const [repos, setRepos] = useState<RepoList | null>(null);
  useEffect(() => {
    let live = true;
    call("repo_list").then(
      (r) => live && setRepos(r),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [settings.repo_root]);
  // A cancelled or failed pick leaves the root as it is.
  const pickRoot = async () => {
    const chosen = await call("repo_pick_folder", { title: "选择仓库根目录", start: repos?.root ?? null }).catch(
      () => null,
    );
    if (chosen) await props.onSave({ repo_root: chosen });
  };
  const git = repos ? (repos.git_version ? repos.git_version.replace(/^git version /, "") : null) : "—";
  return (
    <SettingsSection icon={<GitBranch size={16} />} title="仓库" description="批量 clone / pull / fetch 调用本机的 git">
      <SettingsRow
        label="默认根目录"
        hint="未分组的仓库 clone 到 <根目录>/<名称>；分组没有单独设目录时放在 <根目录>/<分组名>"
      >
        <span className="mono settings-value">{repos ? homeRelative(repos.root, repos.home) : "—"}</span>
        {settings.repo_root && (
          <button className="btn btn-outline btn-sm" onClick={() => void props.onSave({ repo_root: "" })}>
            恢复默认
          </button>
        )}
        <button className="btn btn-outline btn-sm" onClick={() => void pickRoot()}>
          更改…
        </button>
      </SettingsRow>
      <SettingsRow label="同时处理" hint="批量操作时并发的仓库数">
        <ChoiceControl
          choice={kChoices.repo_concurrency}
          value={settings.repo_concurrency}
          onChange={(v) => void props.onSave({ repo_concurrency: v })}
        />
      </SettingsRow>
      <SettingsRow label="后台 fetch" hint="解锁状态下定时 fetch，面板显示有更新的仓库">
        <ChoiceControl
          choice={kChoices.repo_fetch_minutes}
          value={settings.repo_fetch_minutes}
          onChange={(v) => void props.onSave({ repo_fetch_minutes: v })}
        />
      </SettingsRow>
      <SecretFileRows settings={settings} onSave={props.onSave} />
      <SettingsRow
        label="git"
        hint={git === null ? repos?.git_error ?? undefined : undefined}
        hintTone={git === null ? "red" : undefined}
      >
        {git === null ? <span className="tone-text-red">未找到</span> : <span className="mono settings-value">{git}</span>}
      </SettingsRow>
    </SettingsSection>
  );
}

function ShortcutSection() {
  const loaded = useShortcutInfo();
  const [info, setInfo] = useState<ShortcutInfo | null>(null);
  useEffect(() => setInfo(loaded), [loaded]);
  return (
    <SettingsSection icon={<Keyboard size={16} />} title="快捷键" description="全局快捷键在任何程序里都能用，点击组合键可重新录制">
      {info && (
        <>
          <ShortcutRow
            which="panel"
            label="呼出 / 隐藏面板"
            hint="连按两次打开主窗口；在主窗口里按一次隐藏"
            binding={info.panel}
            onSaved={setInfo}
          />
          <ShortcutRow which="lock" label="立即锁定" binding={info.lock} onSaved={setInfo} />
        </>
      )}
      <SettingsRow label="搜索全部条目" hint="主窗口里的快捷键，不能修改">
        <Kbd>{ctrlShortcut("K")}</Kbd>
      </SettingsRow>
    </SettingsSection>
  );
}

function AutostartRow(props: { info: AppInfo | null }) {
  const [enabled, setEnabled] = useState<boolean | null>(null);
  const { busy, run } = useBusy();
  useEffect(() => {
    let live = true;
    call("autostart_get").then(
      (v) => live && setEnabled(v),
      (e) => live && toast.error(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, []);
  const debug = props.info?.debug ?? true;

  const toggle = async (v: boolean) => {
    return run(
      async () => {
        const now = await call("autostart_set", { enabled: v });
        setEnabled(now);
        toast.success(now ? "已开启开机自启动" : "已关闭开机自启动");
      },
    );
  };

  return (
    <SettingsRow label="开机自启动" hint={debug ? "开发构建不改动系统的启动项" : "登录系统后自动在通知区域待命，不打开窗口"}>
      <Switch
        label="开机自启动"
        checked={enabled ?? false}
        disabled={enabled === null || debug || busy}
        onCheckedChange={(v) => void toggle(v)}
      />
    </SettingsRow>
  );
}

function AboutLink(props: { info: AppInfo | null; update: UpdateStatus | null; onOpen: () => void }) {
  const { update } = props;
  return (
    <button className="card about-link" onClick={props.onOpen}>
      <AppIcon size={36} />
      <div className="about-link-text">
        <div className="about-link-title">关于 Quivermarsh</div>
        <div className="card-text">
          {props.info ? `版本 ${versionLabel(props.info)}` : "版本与本机数据"}
          {update?.available && updateOffered(update) && (
            <span className="about-link-update">
              <span className="dot dot-blue" /> 有新版本 v{update.available.version}
            </span>
          )}
        </div>
      </div>
      <ChevronRight size={16} />
    </button>
  );
}
