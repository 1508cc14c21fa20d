// Generating a new Ed25519 key with its name, comment and group.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ItemSummary } from "../../api/types";
import { Alert, FieldError, Spinner } from "../../components/basics";
import { useFieldErrors } from "../../components/useFieldErrors";
import { Dialog } from "../../components/Dialog";
import { resolveGroup } from "../../components/GroupSelect";
import type { GroupView } from "../../api/types";
import { KeyGroupField } from "./KeyGroupField";
import { useBusy } from "../../components/useBusy";

export function SshGenerateDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  groups: GroupView[];
  defaultGroup: string;
  onDone: (summary: ItemSummary) => void;
}) {
  const { open, defaultGroup } = props;
  const [name, setName] = useState("");
  const [comment, setComment] = useState("");
  const [group, setGroup] = useState("");
  const [newGroup, setNewGroup] = useState("");
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusy();
  const fieldErrors = useFieldErrors({ name });

  useEffect(() => {
    if (!open) return;
    setName("");
    setComment("");
    setGroup(defaultGroup);
    setNewGroup("");
    setError(null);
    fieldErrors.clearAll();
    // Emptied once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, defaultGroup]);

  const submit = async () => {
    if (name.trim() === "") return fieldErrors.refuse("name", "名称不能为空");
    return run(
      async () => {
        setError(null);
        const groupId = await resolveGroup("ssh_key", group, newGroup);
        const made = await call("ssh_generate", {
          name: name.trim(),
          comment: comment.trim() === "" ? null : comment.trim(),
          groupId,
        });
        toast.success(`已生成 ${made.title}`, { description: "复制公钥，添加到 GitHub / GitLab 就能用了" });
        props.onDone(made);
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
      title="生成新私钥"
      description="生成 Ed25519 私钥：更短、更快，GitHub、GitLab、Gitee 都支持。私钥只存在保险库里，由 Agent 提供给 ssh。"
      width="30rem"
    >
      <form
        className="ssh-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className="field">
          <span className="field-label">名称</span>
          <input
            id={fieldErrors.id("name")}
            className="input"
            autoFocus
            placeholder="如 github-work"
            value={name}
            aria-invalid={fieldErrors.invalid("name")}
            onChange={(e) => setName(e.target.value)}
          />
          {fieldErrors.errors.name && <FieldError>{fieldErrors.errors.name}</FieldError>}
        </label>
        <label className="field">
          <span className="field-label">注释</span>
          <input className="input" placeholder="you@laptop" value={comment} onChange={(e) => setComment(e.target.value)} />
          <span className="field-note">写在公钥末尾，平台上用来认出这把钥；留空时和名称相同</span>
        </label>
        <KeyGroupField groups={props.groups} value={group} onChange={setGroup} newName={newGroup} onNewName={setNewGroup} />
        {error && <Alert>{error}</Alert>}
        <div className="dialog-footer">
          <button type="button" className="btn btn-outline" disabled={busy} onClick={() => props.onOpenChange(false)}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy}>
            {busy && <Spinner size={14} />}
            {busy ? "生成中…" : "生成"}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
