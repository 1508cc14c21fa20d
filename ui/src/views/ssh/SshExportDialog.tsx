// Exporting one key to a file the user picks, optionally under a password typed twice.
import { FolderOpen } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { Alert, PathText, Spinner } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { useFieldErrors } from "../../components/useFieldErrors";
import { PassphraseField } from "./PassphraseField";
import { useBusy } from "../../components/useBusy";

export function SshExportDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  id: string;
  name: string;
  onExported: () => void;
}) {
  const { open, id } = props;
  const [path, setPath] = useState<string | null>(null);
  const [password, setPassword] = useState("");
  const [again, setAgain] = useState("");
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusy();
  const fieldErrors = useFieldErrors({ again });

  useEffect(() => {
    if (!open) return;
    setPath(null);
    setPassword("");
    setAgain("");
    setError(null);
    fieldErrors.clearAll();
    // Emptied once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const pick = () =>
    call("ssh_pick_export", { id }).then(
      (chosen) => {
        if (chosen) setPath(chosen);
        setError(null);
      },
      (e) => setError(errorMessage(e)),
    );

  const submit = async () => {
    if (!path) return setError("先选择导出位置");
    if (password !== again) return fieldErrors.refuse("again", "两次输入的密码不一致");
    return run(
      async () => {
        setError(null);
        await call("ssh_export", { id, path, passphrase: password === "" ? null : password });
        toast.success("已导出", {
          description: (
            <>
              <PathText path={path} />（以及 .pub 公钥）
            </>
          ),
        });
        props.onExported();
        props.onOpenChange(false);
      },
      (e) => {
        setError(errorMessage(e));
      },
    );
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !busy && props.onOpenChange(o)}
      dirty={path !== null || undefined}
      title={`导出「${props.name}」`}
      description="写出私钥文件和同名的 .pub 公钥，文件权限只有你能读。选择已有文件会覆盖它。"
      width="30rem"
    >
      <form
        className="ssh-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <Alert tone="amber">导出后私钥以文件的形式留在磁盘上，能读这个文件的程序都能用它。ssh 和 git 尽量走 Agent，只给不支持 Agent 的程序导出。</Alert>
        <div className="field">
          <span className="field-label">导出位置</span>
          <div className="export-path">
            <span className={"mono selectable" + (path ? "" : " field-note")}>{path ?? "还没有选择"}</span>
            <button type="button" className="btn btn-outline btn-sm" disabled={busy} onClick={() => void pick()}>
              <FolderOpen size={13} /> 选择…
            </button>
          </div>
        </div>
        <PassphraseField label="文件密码（可选）" fresh value={password} onChange={setPassword} />
        <PassphraseField
          label="再输一次"
          fresh
          id={fieldErrors.id("again")}
          error={fieldErrors.errors.again}
          value={again}
          onChange={setAgain}
        />
        {error && <Alert>{error}</Alert>}
        <div className="dialog-footer">
          <button type="button" className="btn btn-outline" disabled={busy} onClick={() => props.onOpenChange(false)}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy || !path}>
            {busy && <Spinner size={14} />}
            {busy ? "导出中…" : "导出"}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
