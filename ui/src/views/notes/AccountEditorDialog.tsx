// Adding an account to a password list, or changing an account's name, username, address and
// notes; a new account may get its first password typed or generated.
import { useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { NewPassword } from "../../api/types";
import { Alert, FieldError } from "../../components/basics";
import { useBusy } from "../../components/useBusy";
import { useFieldErrors } from "../../components/useFieldErrors";
import { Dialog } from "../../components/Dialog";
import { SecretInput } from "../../components/inputs";
import { accountName, urlHost, type Account } from "../../lib/notes/accounts";
import { kGeneratorDefaults, PasswordGeneratorOptions, type GeneratorOptions } from "./PasswordGeneratorOptions";
import { PasswordModeSwitch } from "./SetPasswordDialog";

export function AccountEditorDialog(props: {
  listId: string;
  account: Account | null;
  onClose: () => void;
  onChanged: () => void;
}) {
  const { account } = props;
  const editing = account !== null;
  const [title, setTitle] = useState(account?.title ?? "");
  const [username, setUsername] = useState(account?.username ?? "");
  const [url, setUrl] = useState(account?.url ?? "");
  const [notes, setNotes] = useState(account?.notes ?? "");
  const [generate, setGenerate] = useState(false);
  const [manual, setManual] = useState("");
  const [options, setOptions] = useState<GeneratorOptions>(kGeneratorDefaults);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusy({ stayBusy: true });
  const host = urlHost(url);
  const fieldErrors = useFieldErrors({ title });

  const save = async (e: React.FormEvent) => {
    e.preventDefault();
    const name = title.trim() || host;
    if (name === "") {
      fieldErrors.refuse("title", "名称不能为空");
      return;
    }
    const password: NewPassword | null = editing
      ? null
      : generate
        ? { kind: "generate", length: options.length, symbols: options.symbols }
        : manual !== ""
          ? { kind: "manual", value: manual }
          : null;
    await run(async () => {
      setError(null);
      const entry = { id: account?.id ?? null, title: name, username, url, notes };
      const entryId = await call("note_entry_save", { id: props.listId, entry, password });
      if (!editing && generate) {
        await call("note_entry_copy", { id: props.listId, entryId });
        toast.success(`已添加「${name}」`, { description: "生成的密码已复制，稍后自动清空剪贴板" });
      } else {
        toast.success(editing ? "已保存" : `已添加「${name}」`);
      }
      props.onChanged();
      props.onClose();
    }, (failure) => setError(errorMessage(failure)));
  };

  return (
    <Dialog
      open
      onOpenChange={(o) => !o && !busy && props.onClose()}
      title={editing ? `编辑「${accountName(account)}」` : "添加账号"}
      description={editing ? "改密码请用“更多 → 改密码”，旧密码会自动保留。" : "账号、网址明文保存，可以搜索；密码单独加密存放。"}
      width="28rem"
    >
      <form className="dialog-form" onSubmit={save}>
        <label className="field">
          <span className="field-label">
            名称<span className="required">*</span>
          </span>
          <input
            id={fieldErrors.id("title")}
            className="input"
            autoFocus
            value={title}
            placeholder={host || "如 GitHub、家里的路由器"}
            aria-invalid={fieldErrors.invalid("title")}
            onChange={(e) => setTitle(e.target.value)}
          />
          {fieldErrors.errors.title && <FieldError>{fieldErrors.errors.title}</FieldError>}
        </label>
        <label className="field">
          <span className="field-label">账号</span>
          <input className="input" value={username} placeholder="用户名、邮箱或手机号" onChange={(e) => setUsername(e.target.value)} />
        </label>
        <label className="field">
          <span className="field-label">网址</span>
          <input className="input" value={url} placeholder="https://" onChange={(e) => setUrl(e.target.value)} />
          <span className="field-note">可以只写主机名或 IP，如 192.168.1.1；打开时用系统浏览器</span>
        </label>
        {!editing && (
          <div className="field">
            <span className="field-label">密码</span>
            <PasswordModeSwitch generate={generate} onChange={setGenerate} manualFirst />
            {generate ? (
              <PasswordGeneratorOptions value={options} onChange={setOptions} />
            ) : (
              <SecretInput secret aria-label="密码" value={manual} placeholder="可以先空着，之后再设置" onChange={(e) => setManual(e.target.value)} />
            )}
          </div>
        )}
        <label className="field">
          <span className="field-label">备注</span>
          <textarea className="input" rows={2} value={notes} placeholder="如 密保问题、绑定的手机号" onChange={(e) => setNotes(e.target.value)} />
        </label>
        {error && <Alert>{error}</Alert>}
        <div className="dialog-footer">
          <button type="button" className="btn btn-outline" disabled={busy} onClick={props.onClose}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            {busy ? "保存中…" : "保存"}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
