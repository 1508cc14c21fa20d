// The accounts of a password-list note: the text box of a list still kept as text, the filter,
// one row per account with its copy, reveal and menu, and the dialogs that change accounts.
import { Plus, Search, UserRound } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { EmptyState } from "../../components/basics";
import { ConfirmDialog } from "../../components/Dialog";
import { useBusy } from "../../components/useBusy";
import { accountName, accountsOf, filterAccounts, type Account } from "../../lib/notes/accounts";
import { AccountEditorDialog } from "./AccountEditorDialog";
import { ConvertToAccountsDialog } from "./ConvertToAccountsDialog";
import { EntryRow } from "./EntryRow";
import type { ItemView } from "../../api/types";
import { hasBody } from "./noteItem";
import { PasswordHistoryDialog } from "./PasswordHistoryDialog";
import { SetPasswordDialog } from "./SetPasswordDialog";
import { TextPasswordListView } from "./TextPasswordListView";
import { useReveal } from "../../components/useReveal";

// The filter is offered from this many accounts on.
const kFilterFrom = 6;

type DialogState =
  | { kind: "none" }
  | { kind: "account"; account: Account | null }
  | { kind: "password"; account: Account }
  | { kind: "history"; account: Account }
  | { kind: "convert" }
  | { kind: "delete"; account: Account };

export function PasswordListView(props: { item: ItemView; onChanged: () => void; autoAdd: boolean }) {
  const { item, onChanged } = props;
  const id = item.id;
  const accounts = accountsOf(item.data);
  const textBody = hasBody(item);
  const [flags, setFlags] = useState<Set<string>>(new Set());
  const [filter, setFilter] = useState("");
  const [dialog, setDialog] = useState<DialogState>({ kind: "none" });
  const { busy, run } = useBusy();
  const reveal = useReveal();
  const autoAdded = useRef(false);

  useEffect(() => {
    call("note_entry_flags", { id }).then(
      (ids) => setFlags(new Set(ids)),
      () => {},
    );
  }, [id, item.updated_at]);

  useEffect(() => {
    if (!props.autoAdd || autoAdded.current || accounts.length > 0 || textBody) return;
    autoAdded.current = true;
    setDialog({ kind: "account", account: null });
  }, [props.autoAdd, accounts.length, textBody]);

  const filtering = accounts.length >= kFilterFrom && filter.trim() !== "";
  const shown = filtering ? filterAccounts(accounts, filter) : accounts;
  const close = () => setDialog({ kind: "none" });

  const copyPassword = (account: Account) =>
    call("note_entry_copy", { id, entryId: account.id }).then(
      () => toast.success(`已复制「${accountName(account)}」的密码`, { description: "稍后自动清空剪贴板" }),
      (e) => toast.error(errorMessage(e)),
    );

  const toggleReveal = (account: Account) =>
    reveal.toggle(account.id, () => call("note_entry_reveal", { id, entryId: account.id }));

  const regenerate = async (account: Account) => {
    const name = accountName(account);
    const had = flags.has(account.id);
    try {
      await call("note_entry_set_password", { id, entryId: account.id, password: { kind: "generate" } });
      reveal.hide(account.id);
      await call("note_entry_copy", { id, entryId: account.id });
      if (had)
        toast.success(`已为「${name}」生成新密码并复制`, {
          description: "原来的密码存进了“旧密码”，可以随时找回",
          action: {
            label: "撤销",
            onClick: () =>
              call("note_history_restore", { id, entryId: account.id, index: 0 }).then(
                () => {
                  reveal.hide(account.id);
                  toast.success("已恢复原来的密码");
                  onChanged();
                },
                (e) => toast.error(errorMessage(e)),
              ),
          },
        });
      else toast.success(`已为「${name}」生成新密码并复制`, { description: "稍后自动清空剪贴板" });
    } catch (e) {
      toast.error(errorMessage(e));
    }
    onChanged();
  };

  const move = (account: Account, to: number) =>
    call("note_entry_move", { id, entryId: account.id, to }).then(onChanged, (e) => toast.error(errorMessage(e)));

  const remove = (account: Account) =>
    run(
      async () => {
        await call("note_entry_delete", { id, entryId: account.id });
        close();
        reveal.hide(account.id);
        toast.success(`已删除「${accountName(account)}」`);
        onChanged();
      },
      (e) => {
        close();
        toast.error(errorMessage(e));
      },
    );

  const showAccounts = accounts.length > 0 || !textBody;
  return (
    <div className="password-list">
      {textBody && <TextPasswordListView item={item} onConvert={() => setDialog({ kind: "convert" })} />}
      {showAccounts && (
        <section className="detail-section accounts">
          <div className="section-head">
            <span className="section-title">账号 {accounts.length}</span>
            {accounts.length > 0 && (
              <button type="button" className="btn btn-outline btn-sm" onClick={() => setDialog({ kind: "account", account: null })}>
                <Plus size={13} /> 添加账号
              </button>
            )}
          </div>
          {accounts.length >= kFilterFrom && (
            <div className="input-wrap account-filter">
              <span className="input-icon">
                <Search size={14} />
              </span>
              <input className="input" placeholder="筛选名称、账号、网址" value={filter} onChange={(e) => setFilter(e.target.value)} />
            </div>
          )}
          {accounts.length === 0 && (
            <EmptyState
              icon={<UserRound size={22} />}
              title="还没有账号"
              text="账号明文显示、一键复制；密码默认隐藏，复制后自动清空剪贴板。"
              action={
                <button type="button" className="btn btn-primary" onClick={() => setDialog({ kind: "account", account: null })}>
                  <Plus size={14} /> 添加第一个账号
                </button>
              }
            />
          )}
          {accounts.length > 0 && shown.length === 0 && <p className="note-empty">没有匹配“{filter}”的账号</p>}
          {shown.map((account) => {
            const index = accounts.indexOf(account);
            return (
              <EntryRow
                key={account.id}
                account={account}
                hasPassword={flags.has(account.id)}
                revealed={reveal.shownOf(account.id)}
                now={reveal.now}
                movable={!filtering && accounts.length > 1}
                first={index === 0}
                last={index === accounts.length - 1}
                onReveal={() => toggleReveal(account)}
                onCopy={() => copyPassword(account)}
                onSetPassword={() => setDialog({ kind: "password", account })}
                onRegenerate={() => regenerate(account)}
                onHistory={() => setDialog({ kind: "history", account })}
                onEdit={() => setDialog({ kind: "account", account })}
                onMove={(delta) => move(account, index + delta)}
                onDelete={() => setDialog({ kind: "delete", account })}
              />
            );
          })}
        </section>
      )}
      {dialog.kind === "account" && (
        <AccountEditorDialog listId={id} account={dialog.account} onClose={close} onChanged={onChanged} />
      )}
      {dialog.kind === "password" && (
        <SetPasswordDialog
          listId={id}
          account={dialog.account}
          hadPassword={flags.has(dialog.account.id)}
          onClose={close}
          onChanged={() => {
            reveal.hide(dialog.account.id);
            onChanged();
          }}
        />
      )}
      {dialog.kind === "history" && (
        <PasswordHistoryDialog
          listId={id}
          account={dialog.account}
          onClose={close}
          onChanged={() => {
            reveal.hide(dialog.account.id);
            onChanged();
          }}
        />
      )}
      {dialog.kind === "convert" && <ConvertToAccountsDialog listId={id} onClose={close} onChanged={onChanged} />}
      <ConfirmDialog
        open={dialog.kind === "delete"}
        onOpenChange={(o) => !o && !busy && close()}
        title={dialog.kind === "delete" ? `删除账号「${accountName(dialog.account)}」？` : ""}
        description="它的密码和旧密码会一起删除。"
        action="删除"
        destructive
        busy={busy}
        onConfirm={() => dialog.kind === "delete" && remove(dialog.account)}
      />
    </div>
  );
}
