// The home page: stat cards, keys that need attention, recent items, security and shortcuts.
import {
  Check, CircleCheck, Clipboard, FileLock2, FolderGit2, Fingerprint, KeyRound, RefreshCw,
  ScrollText, ShieldCheck, SquareTerminal, Timer,
} from "lucide-react";
import type { ReactNode } from "react";
import type { ItemSummary, Settings, SyncInfo, VaultStatus } from "../../api/types";
import { ExpiryBadge, ItemBadge } from "../../components/badges";
import { Kbd, PageHeader, ShimmerRows, Words } from "../../components/basics";
import type { Counts } from "../../lib/counts";
import { ctrlShortcut, expiryOf, longDate, relativeTime, serverHost, shortcutLabel } from "../../lib/format";
import { fileLine, type Route } from "../../lib/items";
import type { Shortcuts } from "../../stores/shellStores";

export interface OverviewProps {
  items: ItemSummary[];
  loaded: boolean;
  counts: Counts;
  status: VaultStatus;
  settings: Settings | null;
  sync: SyncInfo | null;
  shortcuts: Shortcuts;
  onNavigate: (r: Route) => void;
  onOpen: (item: ItemSummary) => void;
}

function StatCard(props: {
  tone: string;
  icon: ReactNode;
  value: number;
  label: string;
  hint: string;
  onClick: () => void;
}) {
  return (
    <button type="button" className="stat-card" onClick={props.onClick}>
      <span className={`stat-icon tone-${props.tone}`}>{props.icon}</span>
      <span className="stat-value">{props.value}</span>
      <span className="stat-label">
        <Words>{props.label}</Words>
      </span>
      <span className="stat-hint">
        <Words withinRuns>{props.hint}</Words>
      </span>
    </button>
  );
}

export function repoHint(counts: Counts): string {
  const repos = counts.byType.git_repo ?? 0;
  if (counts.repoUpdates > 0) return `${counts.repoUpdates} 个有更新`;
  if (counts.reposUncloned > 0) return `${counts.reposUncloned} 个本机未 clone`;
  if (repos > 0) return "本机都已 clone";
  return "从 GitHub 等导入";
}

function ItemRow(props: { item: ItemSummary; trailing: ReactNode; second: string; onOpen: () => void }) {
  return (
    <button type="button" className="list-row" onClick={props.onOpen}>
      <ItemBadge item={props.item} />
      <span className="row-main">
        <span className="row-title">{props.item.title}</span>
        <span className={"row-sub" + (props.item.type === "file" ? "" : " masked")}>{props.second}</span>
      </span>
      {props.trailing}
    </button>
  );
}

function ExpiryCard(props: { tone: "red" | "amber"; title: string; items: ItemSummary[]; onOpen: (i: ItemSummary) => void }) {
  return (
    <section className={`card card-${props.tone}`}>
      <h2 className="card-title">
        {props.title} <span className="card-count">{props.items.length}</span>
      </h2>
      {props.items.map((i) => (
        <ItemRow
          key={i.id}
          item={i}
          second={i.subtitle}
          trailing={<ExpiryBadge date={i.expires_at} urgentOnly />}
          onOpen={() => props.onOpen(i)}
        />
      ))}
    </section>
  );
}

type RowState = "fine" | "off" | "attention";

function SecurityRow(props: {
  icon: ReactNode;
  title: string;
  text: string;
  state: RowState;
  action?: { label: string; onClick: () => void };
}) {
  return (
    <div className="security-row">
      <span className={`security-icon state-${props.state}`}>{props.icon}</span>
      <span className="row-main">
        <span className="row-title">{props.title}</span>
        <span className="row-sub">
          <Words>{props.text}</Words>
        </span>
      </span>
      {props.action ? (
        <button type="button" className="link" onClick={props.action.onClick}>
          {props.action.label}
        </button>
      ) : (
        props.state === "fine" && <Check size={15} className="ok" aria-label="正常" />
      )}
    </div>
  );
}

export function OverviewPage(p: OverviewProps) {
  const { counts } = p;
  const now = Date.now();
  const keys = p.items.filter((i) => i.type === "api_key");
  const expired = keys.filter((i) => expiryOf(i.expires_at, now)?.tone === "red");
  const soon = keys.filter((i) => expiryOf(i.expires_at, now)?.tone === "amber");
  const recent = [...p.items].sort((a, b) => b.updated_at - a.updated_at).slice(0, 6);
  const sensitive = p.items.filter((i) => i.file?.sensitive).length;
  const go = (r: Route) => () => p.onNavigate(r);

  // A system with no biometric facility has nothing to report here, unless it was enabled before.
  const hello: { text: string; state: RowState; action?: { label: string; onClick: () => void } } | null = p
    .status.biometric_enabled
    ? {
        text: p.status.biometric_pending ? "已开启，将在 Windows Hello 可用时完成启用" : "已启用快速解锁",
        state: p.status.biometric_pending ? "attention" : "fine",
      }
    : p.status.biometric_supported
      ? { text: "未启用，可在设置中开启", state: "off", action: { label: "去开启", onClick: go({ page: "settings" }) } }
      : null;

  return (
    <div className="page">
      <PageHeader title="概览" subtitle={longDate(now)} />
      <div className="stat-grid">
        <StatCard
          tone="brand"
          icon={<KeyRound size={18} />}
          value={counts.byType.api_key ?? 0}
          label="API Keys"
          hint={counts.expiring > 0 ? `${counts.expiring} 个即将过期` : "全部有效"}
          onClick={go({ page: "items", type: "api_key" })}
        />
        <StatCard
          tone="violet"
          icon={<ScrollText size={18} />}
          value={counts.byType.note ?? 0}
          label="笔记"
          hint="隐私文本与密码清单"
          onClick={go({ page: "items", type: "note" })}
        />
        <StatCard
          tone="blue"
          icon={<FolderGit2 size={18} />}
          value={counts.byType.git_repo ?? 0}
          label="仓库"
          hint={repoHint(counts)}
          onClick={go({ page: "repos" })}
        />
        <StatCard
          tone="teal"
          icon={<SquareTerminal size={18} />}
          value={counts.byType.ssh_key ?? 0}
          label="私钥"
          hint="由内置 SSH Agent 提供"
          onClick={go({ page: "ssh" })}
        />
        <StatCard
          tone="amber"
          icon={<FileLock2 size={18} />}
          value={counts.byType.file ?? 0}
          label="文件保险箱"
          hint={sensitive > 0 ? `${sensitive} 个高敏感` : "证件、照片、文档"}
          onClick={go({ page: "files" })}
        />
      </div>
      <div className="overview-columns">
        <div className="overview-left">
          {expired.length > 0 && <ExpiryCard tone="red" title="已过期" items={expired} onOpen={p.onOpen} />}
          {soon.length > 0 && <ExpiryCard tone="amber" title="7 天内过期" items={soon} onOpen={p.onOpen} />}
          {expired.length === 0 && soon.length === 0 && (
            <section className="card card-calm">
              <CircleCheck size={22} className="ok" />
              <div>
                <div className="card-title">没有需要处理的事</div>
                <p className="card-text">
                  <Words>没有过期或即将过期的 API Key。设置过期日期后会在这里提醒。</Words>
                </p>
              </div>
            </section>
          )}
          <section className="card">
            <h2 className="card-title">最近更新</h2>
            {!p.loaded ? (
              <ShimmerRows />
            ) : recent.length === 0 ? (
              <p className="card-text">还没有条目。去 API Keys 添加第一把钥匙吧。</p>
            ) : (
              recent.map((i) => (
                <ItemRow
                  key={i.id}
                  item={i}
                  second={i.type === "file" ? fileLine(i) : i.type === "note" ? i.subtitle || "笔记" : i.subtitle}
                  trailing={<span className="row-time">{relativeTime(i.updated_at, now)}</span>}
                  onOpen={() => p.onOpen(i)}
                />
              ))
            )}
          </section>
        </div>
        <div className="overview-right">
          <section className="card">
            <h2 className="card-title">安全状态</h2>
            <SecurityRow
              icon={<ShieldCheck size={15} />}
              title="零知识加密"
              text="Argon2id + XChaCha20-Poly1305，本机加解密"
              state="fine"
            />
            <SecurityRow
              icon={<KeyRound size={15} />}
              title="Secret Key"
              text={p.status.secret_key_on_device ? "已保存在系统密钥库" : "本机未保存，每次解锁需手动输入"}
              state={p.status.secret_key_on_device ? "fine" : "attention"}
            />
            {hello && <SecurityRow icon={<Fingerprint size={15} />} title="Windows Hello" {...hello} />}
            <SecurityRow
              icon={<Timer size={15} />}
              title="自动锁定"
              text={p.settings ? `空闲 ${p.settings.auto_lock_minutes} 分钟、锁屏、休眠时锁定` : "—"}
              state="fine"
            />
            <SecurityRow
              icon={<Clipboard size={15} />}
              title="剪贴板保护"
              text={p.settings ? `${p.settings.clipboard_clear_secs} 秒后清空，不进剪贴板历史` : "—"}
              state="fine"
            />
            {p.sync?.remote ? (
              <SecurityRow
                icon={<RefreshCw size={15} />}
                title="多设备同步"
                text={`已连接 ${serverHost(p.sync.remote.server_url)}，服务器只保存密文`}
                state="fine"
              />
            ) : (
              <SecurityRow
                icon={<RefreshCw size={15} />}
                title="多设备同步"
                text="未开启，数据只在本机"
                state="off"
                action={{ label: "去开启", onClick: go({ page: "sync" }) }}
              />
            )}
          </section>
          <section className="card">
            <h2 className="card-title">快捷键</h2>
            <ShortcutRow label="在任何地方呼出面板" keys={p.shortcuts.panel ? shortcutLabel(p.shortcuts.panel) : "未设置"} />
            <ShortcutRow label="立即锁定" keys={p.shortcuts.lock ? shortcutLabel(p.shortcuts.lock) : "未设置"} />
            <ShortcutRow label="搜索全部条目" keys={ctrlShortcut("K")} />
            <ShortcutRow label="面板中复制选中项" keys="Enter" />
          </section>
        </div>
      </div>
    </div>
  );
}

function ShortcutRow(props: { label: string; keys: string }) {
  return (
    <div className="shortcut-row">
      <span>{props.label}</span>
      <Kbd>{props.keys}</Kbd>
    </div>
  );
}
