// The quick panel's footer, by situation: the quota tab's freshness and refresh, the repository
// tab's batch or updates and "全部 Pull", the line after a copy, or the keys of the selected row.
import { Lock, Maximize2 } from "lucide-react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { BatchProgress, QuotaEntry, RepoList } from "../../api/types";
import { Kbd, Spinner } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { ctrlShortcut, labelWithShortcut, relativeTime, shortcutLabel } from "../../lib/format";
import { kOpLabels } from "../../lib/repos";

export type Copied = { key: string; what: "password" | "name" | "value" } | null;

export interface RepoFooterData {
  list: RepoList | null;
  batch: BatchProgress | null;
  onPullAll: () => void;
}

const fail = (e: unknown) => toast.error(errorMessage(e));
const openMain = () => void call("open_main_window").catch(fail);

function OpenMainButton(props: { panelShortcut: string }) {
  const label = props.panelShortcut ? `打开主窗口（连按两次 ${shortcutLabel(props.panelShortcut)}）` : "打开主窗口";
  return (
    <Tip text={label}>
      <button className="icon-btn" aria-label="打开主窗口" onClick={openMain}>
        <Maximize2 size={14} />
      </button>
    </Tip>
  );
}

function QuotaFooter(props: { entries: QuotaEntry[] }) {
  const { entries } = props;
  const low = entries.filter((e) => e.low).length;
  const newest = Math.max(0, ...entries.map((e) => e.snapshot?.fetched_at ?? 0));
  const checking = entries.some((e) => e.checking);
  return (
    <>
      <span className={low > 0 ? "tone-text-red" : undefined}>
        {low > 0 ? `${low} 个订阅余量不足` : newest > 0 ? `更新于 ${relativeTime(newest)}` : "AI 订阅余量"}
      </span>
      <span className="panel-foot-fill" />
      <button
        className="btn btn-outline btn-sm"
        disabled={checking || entries.length === 0}
        onClick={() => void call("quota_refresh", { ids: [], interactive: true }).catch(fail)}
      >
        {checking && <Spinner size={12} />}
        刷新
      </button>
    </>
  );
}

function RepoFooter(props: { repos: RepoFooterData }) {
  const { list, batch, onPullAll } = props.repos;
  const behind = (list?.repos ?? []).filter((r) => !r.hidden && (r.status?.behind ?? 0) > 0).length;
  let text;
  if (batch && batch.total > 1)
    text = (
      <span className="panel-foot-batch" role="status">
        <Spinner size={12} />
        {kOpLabels[batch.op]} 中 {batch.done}/{batch.total}
      </span>
    );
  else if (behind > 0) text = <span className="panel-foot-updates">{behind} 个仓库有更新</span>;
  else
    text = (
      <span>
        <Kbd>Enter</Kbd> VS Code <Kbd>{ctrlShortcut("T")}</Kbd> 终端
      </span>
    );
  return (
    <>
      {text}
      <span className="panel-foot-fill" />
      <button className="btn btn-outline btn-sm" disabled={!!batch && !batch.background} onClick={onPullAll}>
        全部 Pull
      </button>
    </>
  );
}

function KeysFooter(props: { account: boolean; panelShortcut: string; lockShortcut: string }) {
  return (
    <>
      <span>
        <Kbd>Enter</Kbd> {props.account ? "复制密码" : "复制"}
      </span>
      {props.account && (
        <span>
          <Kbd>{shortcutLabel("CommandOrControl+Shift+C")}</Kbd> 复制账号
        </span>
      )}
      <span>
        <Kbd>{ctrlShortcut("R")}</Kbd> 显示
      </span>
      <span className="panel-foot-fill" />
      <OpenMainButton panelShortcut={props.panelShortcut} />
      <Tip text={labelWithShortcut("锁定", props.lockShortcut ? shortcutLabel(props.lockShortcut) : null)}>
        <button className="icon-btn" aria-label="锁定" onClick={() => void call("lock").catch(fail)}>
          <Lock size={14} />
        </button>
      </Tip>
    </>
  );
}

export function PanelFooter(props: {
  quota: QuotaEntry[] | null;
  repos: RepoFooterData | null;
  copied: Copied;
  account: boolean;
  panelShortcut: string;
  lockShortcut: string;
}) {
  let content;
  if (props.quota)
    content = (
      <>
        <QuotaFooter entries={props.quota} />
        <OpenMainButton panelShortcut={props.panelShortcut} />
      </>
    );
  else if (props.repos)
    content = (
      <>
        <RepoFooter repos={props.repos} />
        <OpenMainButton panelShortcut={props.panelShortcut} />
      </>
    );
  else if (props.copied)
    content = (
      <>
        <span className="tone-text-green">{props.copied.what === "name" ? "已复制账号" : "已复制，稍后自动清空剪贴板"}</span>
        <span className="panel-foot-fill" />
        <OpenMainButton panelShortcut={props.panelShortcut} />
      </>
    );
  else content = <KeysFooter account={props.account} panelShortcut={props.panelShortcut} lockShortcut={props.lockShortcut} />;
  return <footer className="quick-foot">{content}</footer>;
}
