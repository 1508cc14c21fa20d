// The quick panel while the vault is unlocked: a keyboard-driven launcher that finds an API key,
// a note or an account of a password list and copies or reveals its secret, opens or pulls a
// repository, previews a file, opens a web app, or shows the AI subscriptions' remaining quota.
import "./panel.css";
import { FolderGit2, FolderLock, Gauge, KeyRound, Search, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { QuotaEntry, RepoOpenTarget } from "../../api/types";
import { EmptyState } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { useReveal } from "../../components/useReveal";
import { ctrlShortcut } from "../../lib/format";
import { mainFieldOf } from "../../lib/itemFilters";
import { kCopiedMarkMs, panelItems, panelKeyAction, panelRows, type PanelRow } from "../../lib/panel";
import { batchSummaryText } from "../../lib/repos";
import { useItemList } from "../../stores/itemList";
import { useQuotaList } from "../../stores/quota";
import { useRepoList } from "../../stores/repoList";
import { useShortcuts } from "../../stores/shellStores";
import { useEvent } from "../../stores/useEvent";
import { useWebAppActive, useWebAppList } from "../../stores/webApps";
import { PanelFooter, type Copied } from "./PanelFooter";
import { AccountRow, ItemRow, QuotaRow } from "./PanelRows";
import { FileRow, RepoRow } from "./RepoFileRows";
import { WebAppChips } from "./WebAppChips";

// The tabs in the order of Ctrl+1 to Ctrl+4.
interface PanelTab {
  n: number;
  label: string;
  icon: ReactNode;
  type: string | null;
  empty: [string, string];
}
const kTabs: PanelTab[] = [
  { n: 1, label: "Keys", icon: <KeyRound size={14} />, type: "api_key", empty: ["还没有 API Key", "在主窗口添加第一把钥匙"] },
  { n: 2, label: "仓库", icon: <FolderGit2 size={14} />, type: "git_repo", empty: ["还没有仓库", "在主窗口导入或扫描本地目录"] },
  { n: 3, label: "余量", icon: <Gauge size={14} />, type: null, empty: ["还没有订阅", "在主窗口的 AI 余量里添加"] },
  {
    n: 4,
    label: "文件",
    icon: <FolderLock size={14} />,
    type: "file",
    empty: ["还没有文件", "在主窗口拖入文件，或用托盘菜单“添加文件”"],
  },
];
const kRepoTab = 2;
const kQuotaTab = 3;

const hidePanel = () => void call("hide_panel").catch(() => undefined);
const fail = (e: unknown) => toast.error(errorMessage(e));

export function QuickPanel() {
  const [search, setSearch] = useState("");
  const [tab, setTab] = useState(1);
  const [selected, setSelected] = useState(0);
  const [copied, setCopied] = useState<Copied>(null);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const reveal = useReveal();
  const shortcuts = useShortcuts();
  const webApps = useWebAppList();
  const activeWebApp = useWebAppActive();

  const searching = search.trim() !== "";
  const current = kTabs.find((t) => t.n === tab) ?? kTabs[0];
  const quotaShown = tab === kQuotaTab && !searching;
  const reposShown = tab === kRepoTab && !searching;
  const items = useItemList({ type: searching ? undefined : current.type ?? undefined, query: search, enabled: !quotaShown });
  const quota = useQuotaList(quotaShown);
  const repos = useRepoList();

  const repoById = useMemo(() => new Map((repos.list?.repos ?? []).map((r) => [r.id, r])), [repos.list]);
  const listed = useMemo(() => {
    const hidden = new Set((repos.list?.repos ?? []).filter((r) => r.hidden).map((r) => r.id));
    return panelItems(items.items, hidden);
  }, [items.items, repos.list]);
  const rows: (PanelRow | { kind: "quota"; key: string; entry: QuotaEntry })[] = useMemo(
    () => (quotaShown ? quota.entries.map((entry) => ({ kind: "quota" as const, key: entry.id, entry })) : panelRows(listed, search)),
    [quotaShown, quota.entries, listed, search],
  );
  const row = rows[Math.min(selected, rows.length - 1)] ?? null;

  // Back to the first row whenever the text or the tab changes.
  useEffect(() => setSelected(0), [search, tab]);
  useEffect(() => {
    list.current?.querySelector(".panel-row.selected")?.scrollIntoView({ block: "nearest" });
  }, [selected, rows.length]);

  // Errors of these refreshes are not shown: the rows keep what they had.
  const { refreshStatus } = repos;
  const refreshTab = useCallback(
    (n: number) => {
      if (n === kQuotaTab) void call("quota_refresh_stale").catch(() => undefined);
      if (n === kRepoTab) refreshStatus();
    },
    [refreshStatus],
  );

  useEvent("panel-shown", () => {
    field.current?.focus();
    field.current?.select();
    refreshTab(tab);
  });
  useEffect(() => field.current?.focus(), []);

  const chooseTab = (n: number) => {
    setTab(n);
    setSearch("");
    field.current?.focus();
    refreshTab(n);
  };

  const markCopied = (key: string, what: "password" | "name" | "value") => setCopied({ key, what });
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(null), kCopiedMarkMs);
    return () => window.clearTimeout(timer);
  }, [copied]);

  const copyItem = (r: PanelRow & { kind: "item" }) => {
    const f = mainFieldOf(r.item);
    if (!f) return;
    call("copy_field", { id: r.item.id, field: f }).then(() => markCopied(r.key, "value"), fail);
  };
  const revealItem = (r: PanelRow & { kind: "item" }) => {
    const f = mainFieldOf(r.item);
    if (f) reveal.toggle(r.key, () => call("reveal_field", { id: r.item.id, field: f }));
  };
  const copyPassword = (r: PanelRow & { kind: "account" }) =>
    call("note_entry_copy", { id: r.note.id, entryId: r.account.id }).then(() => markCopied(r.key, "password"), fail);
  const copyName = (r: PanelRow & { kind: "account" }) => {
    if (!r.account.username) {
      toast("这个账号没有填写用户名");
      return;
    }
    call("copy_text", { text: r.account.username }).then(() => markCopied(r.key, "name"), fail);
  };
  const revealPassword = (r: PanelRow & { kind: "account" }) =>
    reveal.toggle(r.key, () => call("note_entry_reveal", { id: r.note.id, entryId: r.account.id }));
  const openRepo = (id: string, target: RepoOpenTarget) => void call("repo_open", { id, target }).catch(fail);
  const pullRepo = (id: string) => void call("repo_run", { op: "pull", ids: [id], root: null }).catch(fail);
  const pullAll = () =>
    void call("repo_run", { op: "pull", ids: null, root: null }).then((summary) => toast(batchSummaryText(summary)), fail);
  const previewFile = (id: string) =>
    void call("file_open_preview", { id }).then(hidePanel, fail);
  const openWebApp = (index: number) => {
    const app = webApps.apps[index];
    if (app) call("webapp_open", { id: app.id }).catch(fail);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const action = panelKeyAction(
      {
        code: e.code,
        ctrl: e.ctrlKey || e.metaKey,
        shift: e.shiftKey,
        alt: e.altKey,
        textSelected: (window.getSelection()?.toString() ?? "") !== "" || hasFieldSelection(e.target),
      },
      row?.kind ?? null,
    );
    if (!action) return;
    e.preventDefault();
    switch (action.do) {
      case "move":
        setSelected((s) => Math.max(0, Math.min(rows.length - 1, s + action.by)));
        break;
      case "copyPassword":
        if (row?.kind === "account") void copyPassword(row);
        break;
      case "copyName":
        if (row?.kind === "account") copyName(row);
        break;
      case "revealPassword":
        if (row?.kind === "account") revealPassword(row);
        break;
      case "copy":
        if (row?.kind === "item") copyItem(row);
        break;
      case "reveal":
        if (row?.kind === "item") revealItem(row);
        break;
      case "openEditor":
        if (row?.kind === "repo") openRepo(row.item.id, "editor");
        break;
      case "openTerminal":
        if (row?.kind === "repo") openRepo(row.item.id, "terminal");
        break;
      case "preview":
        if (row?.kind === "file") previewFile(row.item.id);
        break;
      case "webApp":
        openWebApp(action.index);
        break;
      case "tab":
        if (kTabs.some((t) => t.n === action.tab)) chooseTab(action.tab);
        break;
    }
  };

  // The keys act anywhere in the window, also after a click on a row has taken the focus from
  // the search field; the listener reads the latest state through the ref.
  const keyHandler = useRef(onKeyDown);
  keyHandler.current = onKeyDown;
  useEffect(() => {
    const listener = (e: KeyboardEvent) => keyHandler.current(e);
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, []);

  const empty = searching ? (["没有匹配的条目", "换个关键词试试"] as const) : current.empty;
  const loaded = quotaShown ? quota.loaded : items.loaded;
  const matchCount = searching ? items.items.length : 0;

  return (
    <main className="quick-panel">
      <h1 className="sr-only">快速面板</h1>
      <header className="panel-head">
        <div className="panel-search">
          <Search size={16} />
          <input
            ref={field}
            value={search}
            spellCheck={false}
            placeholder="搜索 Key、笔记、仓库…"
            aria-label="搜索"
            onChange={(e) => setSearch(e.target.value)}
          />
          {search !== "" && (
            <button className="icon-btn" aria-label="清除" onClick={() => (setSearch(""), field.current?.focus())}>
              <X size={14} />
            </button>
          )}
        </div>
        <nav className="panel-tabs" role="tablist">
          {kTabs.map((t) => (
            <Tip key={t.n} text={ctrlShortcut(String(t.n))}>
              <button
                role="tab"
                aria-selected={!searching && t.n === tab}
                className={"panel-tab" + (!searching && t.n === tab ? " on" : "")}
                onClick={() => chooseTab(t.n)}
              >
                {t.icon}
                {t.label}
              </button>
            </Tip>
          ))}
        </nav>
        {webApps.apps.length > 0 && <WebAppChips apps={webApps.apps} active={activeWebApp} onOpen={openWebApp} />}
      </header>

      <div className="panel-list" ref={list} role="list" aria-label={searching ? "搜索结果" : current.label}>
        {searching && <div className="panel-list-head">搜索全部 · {matchCount} 个结果</div>}
        {loaded && rows.length === 0 && <EmptyState icon={<Search size={18} />} title={empty[0]} text={empty[1]} />}
        {rows.map((r, i) => {
          const props = { selected: i === selected, onSelect: () => setSelected(i) };
          if (r.kind === "quota") return <QuotaRow key={r.key} entry={r.entry} {...props} />;
          if (r.kind === "repo")
            return (
              <RepoRow
                key={r.key}
                item={r.item}
                repo={repoById.get(r.item.id) ?? null}
                home={repos.list?.home ?? null}
                {...props}
                onOpen={(target) => openRepo(r.item.id, target)}
                onPull={() => pullRepo(r.item.id)}
              />
            );
          if (r.kind === "file") return <FileRow key={r.key} item={r.item} {...props} onPreview={() => previewFile(r.item.id)} />;
          if (r.kind === "account")
            return (
              <AccountRow
                key={r.key}
                row={r}
                {...props}
                revealed={reveal.shownOf(r.key)?.value ?? null}
                copied={copied?.key === r.key}
                onCopyPassword={() => void copyPassword(r)}
                onCopyName={() => copyName(r)}
                onReveal={() => revealPassword(r)}
              />
            );
          return (
            <ItemRow
              key={r.key}
              row={r}
              {...props}
              revealed={reveal.shownOf(r.key)?.value ?? null}
              copied={copied?.key === r.key}
              onCopy={() => copyItem(r)}
              onReveal={() => revealItem(r)}
            />
          );
        })}
      </div>

      <PanelFooter
        quota={quotaShown ? quota.entries : null}
        repos={reposShown ? { list: repos.list, batch: repos.batch, onPullAll: pullAll } : null}
        copied={copied}
        account={row?.kind === "account"}
        panelShortcut={shortcuts.panel}
        lockShortcut={shortcuts.lock}
      />
    </main>
  );
}

// Whether the event's target is a text field with a selection of its own.
function hasFieldSelection(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement && target.selectionStart !== target.selectionEnd;
}
