// One account of a password list: name and address, username with its copy button, the masked
// or revealed password, the age of the password, and the account's menu.
import {
  ArrowDown, ArrowUp, Copy, ExternalLink, Eye, EyeOff, History, KeyRound, MoreHorizontal, Pencil, RefreshCw,
  Trash2,
} from "lucide-react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { ProviderBadge } from "../../components/badges";
import { Menu, type MenuEntry } from "../../components/Menu";
import { accountName, passwordAge, urlHost, type Account } from "../../lib/notes/accounts";
import { revealBarFraction, revealSecsLeft } from "../../lib/reveal";
import type { Revealed } from "../../components/useReveal";
import { Tip } from "../../components/Tip";

export const kMaskedPassword = "•".repeat(12);

export function EntryRow(props: {
  account: Account;
  hasPassword: boolean;
  revealed: Revealed | null;
  now: number;
  movable: boolean;
  first: boolean;
  last: boolean;
  onReveal: () => void;
  onCopy: () => void;
  onSetPassword: () => void;
  onRegenerate: () => void;
  onHistory: () => void;
  onEdit: () => void;
  onMove: (delta: number) => void;
  onDelete: () => void;
}) {
  const { account, revealed } = props;
  const name = accountName(account);
  const host = urlHost(account.url);
  const url = account.url.trim();
  const linkText = host || url;
  const age = props.hasPassword ? passwordAge(account.password_changed_at) : null;

  const openUrl = () => call("note_open_entry_url", { url }).catch((e) => toast.error(errorMessage(e)));
  const copyUsername = () =>
    call("copy_text", { text: account.username }).then(
      () => toast.success("已复制账号", { description: account.username }),
      (e) => toast.error(errorMessage(e)),
    );

  const entries: MenuEntry[] = [
    { kind: "item", label: <><KeyRound size={13} /> 改密码…</>, onSelect: props.onSetPassword },
    { kind: "item", label: <><RefreshCw size={13} /> 一键生成新密码并复制</>, onSelect: props.onRegenerate },
    { kind: "item", label: <><History size={13} /> 旧密码…</>, onSelect: props.onHistory },
    { kind: "item", label: <><Pencil size={13} /> 编辑名称、账号、网址…</>, onSelect: props.onEdit },
  ];
  if (props.movable)
    entries.push(
      { kind: "separator" },
      { kind: "item", label: <><ArrowUp size={13} /> 上移</>, onSelect: () => props.onMove(-1), disabled: props.first },
      { kind: "item", label: <><ArrowDown size={13} /> 下移</>, onSelect: () => props.onMove(1), disabled: props.last },
    );
  entries.push(
    { kind: "separator" },
    { kind: "item", label: <><Trash2 size={13} /> 删除账号</>, onSelect: props.onDelete, danger: true },
  );

  const secs = revealed ? revealSecsLeft(revealed.at, props.now) : 0;
  return (
    <div className="entry-row" data-entry={account.id}>
      <div className="entry-head">
        <ProviderBadge provider={null} fallback={account.title.trim() || host} />
        <div className="entry-heading">
          <span className="entry-title">{name}</span>
          {url !== "" && linkText !== account.title.trim().toLowerCase() && (
            <Tip text={`用浏览器打开 ${url}`}>
              <button type="button" className="entry-link" onClick={openUrl}>
                {linkText} <ExternalLink size={11} />
              </button>
            </Tip>
          )}
        </div>
        {age && <span className={"entry-age" + (age.stale ? " stale" : "")}>{age.text}</span>}
        <Menu
          label="更多"
          entries={entries}
          tip="更多"
          trigger={
            <button type="button" className="icon-btn" aria-label="更多">
              <MoreHorizontal size={15} />
            </button>
          }
        />
      </div>
      <div className="entry-fields">
        <span className="entry-label">账号</span>
        {account.username !== "" ? (
          <span className="entry-value">
            <span className="mono selectable">{account.username}</span>
            <Tip text="复制账号">
              <button type="button" className="icon-btn" aria-label="复制账号" onClick={copyUsername}>
                <Copy size={13} />
              </button>
            </Tip>
          </span>
        ) : (
          <span className="entry-value muted">未填写</span>
        )}
        <span className="entry-label">密码</span>
        {props.hasPassword ? (
          <span className="entry-value">
            <span className={"mono" + (revealed ? " selectable revealed" : " masked")} data-testid="entry-password">
              {revealed ? revealed.value : kMaskedPassword}
            </span>
            <Tip text={revealed ? `隐藏（${secs}s 后自动隐藏）` : "显示 10 秒"}>
              <button
                type="button"
                className="icon-btn"
                aria-label={revealed ? `隐藏（${secs}s 后自动隐藏）` : "显示 10 秒"}
                onClick={props.onReveal}
              >
                {revealed ? <EyeOff size={13} /> : <Eye size={13} />}
              </button>
            </Tip>
            <Tip text="复制密码（稍后自动清空剪贴板）">
              <button
                type="button"
                className="icon-btn"
                aria-label="复制密码（稍后自动清空剪贴板）"
                onClick={props.onCopy}
              >
                <Copy size={13} />
              </button>
            </Tip>
          </span>
        ) : (
          <span className="entry-value">
            <span className="muted">未设置</span>
            <button type="button" className="btn btn-outline btn-sm" onClick={props.onSetPassword}>
              设置
            </button>
          </span>
        )}
      </div>
      {revealed && <div className="reveal-bar" style={{ width: `${revealBarFraction(revealed.at, props.now) * 100}%` }} />}
      {account.notes.trim() !== "" && <p className="entry-notes selectable">{account.notes}</p>}
    </div>
  );
}
