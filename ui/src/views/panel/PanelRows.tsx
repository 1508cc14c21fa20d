// The quick panel's rows: an account of a password list, an item with its default secret, and
// an AI subscription with its tightest window.
import { Check, Copy, Eye, EyeOff, UserRound } from "lucide-react";
import type { ReactNode } from "react";
import type { QuotaEntry } from "../../api/types";
import { ExpiryBadge, ItemBadge, ProviderBadge } from "../../components/badges";
import { Spinner } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { mainFieldOf } from "../../lib/itemFilters";
import { type PanelRow } from "../../lib/panel";
import { barWidth, resetText, tightestWindow, valueText, windowLabel, windowTone } from "../../lib/quota";

export interface RowSelection {
  selected: boolean;
  onSelect: () => void;
}

export function RowButton(props: { label: string; main?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <Tip text={props.label}>
      <button
        className={"panel-row-btn" + (props.main ? " main" : "")}
        aria-label={props.label}
        onClick={(e) => {
          e.stopPropagation();
          props.onClick();
        }}
      >
        {props.children}
      </button>
    </Tip>
  );
}

// A row of the list: the search field keeps the focus and the arrow keys move the selection,
// which the row names as the current one; its buttons are the row's own controls.
export function Row(props: RowSelection & { className?: string; onDoubleClick?: () => void; children: ReactNode }) {
  return (
    <div
      role="listitem"
      aria-current={props.selected || undefined}
      className={"panel-row" + (props.selected ? " selected" : "") + (props.className ? ` ${props.className}` : "")}
      onMouseDown={props.onSelect}
      onDoubleClick={props.onDoubleClick}
    >
      {props.children}
    </div>
  );
}

export function AccountRow(
  props: RowSelection & {
    row: PanelRow & { kind: "account" };
    revealed: string | null;
    copied: boolean;
    onCopyPassword: () => void;
    onCopyName: () => void;
    onReveal: () => void;
  },
) {
  const { account, header } = props.row;
  const title = account.title || account.host || "未命名";
  const showHost = account.host !== "" && account.host !== account.title.toLowerCase() && account.title !== "";
  return (
    <>
      {header && (
        <div className="panel-note-head">
          <ItemBadge item={props.row.note} />
          <span className="panel-note-title">{header.title}</span>
          <span className="muted">· {header.total} 个账号</span>
        </div>
      )}
      <Row selected={props.selected} onSelect={props.onSelect} className="account" onDoubleClick={props.onCopyPassword}>
        <span className="panel-avatar">{(title[0] ?? "?").toUpperCase()}</span>
        <div className="panel-row-text">
          <div className="panel-row-title">
            {title}
            {showHost && <span className="panel-row-host">{account.host}</span>}
          </div>
          <div className={"panel-row-sub" + (props.revealed !== null ? " mono" : "")}>
            {props.revealed ?? (account.username || "没有用户名")}
          </div>
        </div>
        <div className={"panel-row-btns" + (props.copied ? " shown" : "")}>
          {account.username !== "" && (
            <RowButton label="复制账号（Ctrl+Shift+C）" onClick={props.onCopyName}>
              <UserRound size={14} />
            </RowButton>
          )}
          <RowButton label="显示密码（Ctrl+R）" onClick={props.onReveal}>
            {props.revealed !== null ? <EyeOff size={14} /> : <Eye size={14} />}
          </RowButton>
          <RowButton label="复制密码（Enter）" main onClick={props.onCopyPassword}>
            {props.copied ? <Check size={14} /> : <Copy size={14} />}
          </RowButton>
        </div>
      </Row>
    </>
  );
}

export function ItemRow(
  props: RowSelection & {
    row: PanelRow & { kind: "item" };
    revealed: string | null;
    copied: boolean;
    onCopy: () => void;
    onReveal: () => void;
  },
) {
  const { item } = props.row;
  const secret = mainFieldOf(item) !== null;
  const sub = props.revealed ?? (item.subtitle || (item.type === "note" ? "笔记" : ""));
  return (
    <Row selected={props.selected} onSelect={props.onSelect} onDoubleClick={props.onCopy}>
      <ItemBadge item={item} />
      <div className="panel-row-text">
        <div className="panel-row-title">
          {item.title}
          <ExpiryBadge date={item.expires_at} urgentOnly />
        </div>
        <div className={"panel-row-sub" + (props.revealed !== null ? " mono" : " masked")}>{sub}</div>
      </div>
      {secret && (
        <div className={"panel-row-btns" + (props.copied ? " shown" : "")}>
          <RowButton label="显示（Ctrl+R）" onClick={props.onReveal}>
            {props.revealed !== null ? <EyeOff size={14} /> : <Eye size={14} />}
          </RowButton>
          <RowButton label="复制（Enter）" main onClick={props.onCopy}>
            {props.copied ? <Check size={14} /> : <Copy size={14} />}
          </RowButton>
        </div>
      )}
    </Row>
  );
}

export function QuotaRow(props: RowSelection & { entry: QuotaEntry }) {
  const e = props.entry;
  const windows = e.snapshot?.windows ?? [];
  const tightest = tightestWindow(windows);
  const money = windows.find((w) => w.kind.type === "money") ?? null;
  const shown = tightest ?? money;
  const width = tightest ? barWidth(tightest) : null;
  let last: string;
  if (e.error) last = e.error.message;
  else if (tightest) {
    const reset = resetText(tightest.resets_at);
    last = reset ? `${windowLabel(tightest.label)} · ${reset}` : windowLabel(tightest.label);
  } else if (money) last = windowLabel(money.label);
  else if (e.auto) last = "正在查询…";
  else last = e.plan ?? "手动记录";
  return (
    <Row selected={props.selected} onSelect={props.onSelect} className="quota">
      <ProviderBadge provider={e.provider} fallback={e.name} />
      <div className="panel-row-text">
        <div className="panel-row-title">
          {e.name}
          {e.checking && <Spinner size={12} />}
          {e.low && <span className="dot dot-red" aria-label="余量不足" />}
          <span className="panel-quota-value">{shown ? valueText(shown) : ""}</span>
        </div>
        {width !== null && tightest && (
          <div className="panel-quota-bar">
            <span className={`panel-fill-${windowTone(tightest, e)}`} style={{ width: `${width}%` }} />
          </div>
        )}
        <div className={"panel-row-sub" + (e.error ? " tone-text-red" : "")}>{last}</div>
      </div>
    </Row>
  );
}
