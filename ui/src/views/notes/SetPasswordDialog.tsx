// Setting or changing an account's password, typed or generated; the password it replaces goes
// to the account's old passwords.
import { useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { Alert, FieldError } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { SecretInput } from "../../components/inputs";
import { useBusy } from "../../components/useBusy";
import { useFieldErrors } from "../../components/useFieldErrors";
import { accountName, type Account } from "../../lib/notes/accounts";
import { kGeneratorDefaults, PasswordGeneratorOptions, type GeneratorOptions } from "./PasswordGeneratorOptions";

export function PasswordModeSwitch(props: { generate: boolean; onChange: (generate: boolean) => void; manualFirst?: boolean }) {
  const modes: [boolean, string][] = [
    [true, "生成强密码"],
    [false, "手动输入"],
  ];
  if (props.manualFirst) modes.reverse();
  return (
    <div className="segmented" role="radiogroup">
      {modes.map(([generate, label]) => (
        <button
          key={label}
          type="button"
          role="radio"
          aria-checked={props.generate === generate}
          className={"segment" + (props.generate === generate ? " on" : "")}
          onClick={() => props.onChange(generate)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

export function SetPasswordDialog(props: {
  listId: string;
  account: Account;
  hadPassword: boolean;
  onClose: () => void;
  onChanged: () => void;
}) {
  const { account, hadPassword } = props;
  const name = accountName(account);
  const [generate, setGenerate] = useState(true);
  const [value, setValue] = useState("");
  const [options, setOptions] = useState<GeneratorOptions>(kGeneratorDefaults);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusy({ stayBusy: true });
  const fieldErrors = useFieldErrors({ value });

  const submit = async (e: React.FormEvent) => {
    e.preventDefault();
    if (!generate && value === "") {
      fieldErrors.refuse("value", "请输入新密码");
      return;
    }
    await run(async () => {
      setError(null);
      if (generate) {
        await call("note_entry_set_password", { id: props.listId, entryId: account.id, password: {
          kind: "generate",
          length: options.length,
          symbols: options.symbols,
        } });
        await call("note_entry_copy", { id: props.listId, entryId: account.id });
        toast.success("已生成新密码并复制", {
          description: hadPassword ? "原来的密码存进了“旧密码”，可以随时找回" : "稍后自动清空剪贴板",
        });
      } else {
        await call("note_entry_set_password", {
          id: props.listId,
          entryId: account.id,
          password: { kind: "manual", value },
        });
        toast.success("已更新密码", hadPassword ? { description: "原来的密码存进了“旧密码”" } : undefined);
      }
      props.onChanged();
      props.onClose();
    }, (failure) => setError(errorMessage(failure)));
  };

  return (
    <Dialog
      open
      onOpenChange={(o) => !o && !busy && props.onClose()}
      title={hadPassword ? `改密码 · ${name}` : `设置密码 · ${name}`}
      description={hadPassword ? "当前密码会存进“旧密码”（每个账号保留最近 5 个），改错了可以恢复。" : "密码单独加密存放，界面上默认隐藏。"}
      width="26rem"
    >
      <form className="dialog-form" onSubmit={submit}>
        <PasswordModeSwitch generate={generate} onChange={setGenerate} />
        {generate ? (
          <PasswordGeneratorOptions value={options} onChange={setOptions} />
        ) : (
          <label className="field">
            <span className="field-label">新密码</span>
            <SecretInput
              id={fieldErrors.id("value")}
              secret
              autoFocus
              aria-label="新密码"
              aria-invalid={fieldErrors.invalid("value")}
              value={value}
              onChange={(e) => setValue(e.target.value)}
            />
            {fieldErrors.errors.value && <FieldError>{fieldErrors.errors.value}</FieldError>}
          </label>
        )}
        {error && <Alert>{error}</Alert>}
        <div className="dialog-footer">
          <button type="button" className="btn btn-outline" disabled={busy} onClick={props.onClose}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            {busy ? "保存中…" : generate ? "生成并复制" : "保存"}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
