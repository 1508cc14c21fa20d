// Importing a key: one of the private-key files found in ~/.ssh, or pasted text, with its name,
// group and, when it has one, its passphrase.
import { KeyRound, Lock } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorCode, errorMessage } from "../../api/errors";
import type { ItemSummary, ScannedKey } from "../../api/types";
import { Alert, Chip, Spinner } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { resolveGroup } from "../../components/GroupSelect";
import type { GroupView } from "../../api/types";
import { scannedName, scannedUsable } from "../../lib/ssh";
import { KeyGroupField } from "./KeyGroupField";
import { PassphraseField } from "./PassphraseField";
import { useBusy } from "../../components/useBusy";

type Tab = "scan" | "paste";

const kPastePrompt = "-----BEGIN OPENSSH PRIVATE KEY-----\n…\n-----END OPENSSH PRIVATE KEY-----";

export function SshImportDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  groups: GroupView[];
  defaultGroup: string;
  onDone: (summary: ItemSummary) => void;
}) {
  const { open, defaultGroup } = props;
  const [tab, setTab] = useState<Tab>("scan");
  const [scan, setScan] = useState<ScannedKey[] | null>(null);
  const [picked, setPicked] = useState<ScannedKey | null>(null);
  const [pem, setPem] = useState("");
  const [name, setName] = useState("");
  const [group, setGroup] = useState("");
  const [newGroup, setNewGroup] = useState("");
  const [passphrase, setPassphrase] = useState("");
  const [askPassphrase, setAskPassphrase] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusy();
  const opening = useRef(0);

  useEffect(() => {
    if (!open) return;
    const mine = ++opening.current;
    setTab("scan");
    setScan(null);
    setPicked(null);
    setPem("");
    setName("");
    setGroup(defaultGroup);
    setNewGroup("");
    setPassphrase("");
    setAskPassphrase(false);
    setError(null);
    call("ssh_scan").then(
      (found) => {
        if (mine !== opening.current) return;
        setScan(found);
        if (found.length === 0) setTab("paste");
      },
      (e) => {
        if (mine !== opening.current) return;
        setScan([]);
        setError(errorMessage(e));
      },
    );
  }, [open, defaultGroup]);

  const switchTab = (next: Tab) => {
    setTab(next);
    setError(null);
    setPassphrase("");
    setAskPassphrase(next === "scan" && !!picked?.encrypted);
  };

  const pick = (entry: ScannedKey) => {
    setPicked(entry);
    setName(scannedName(entry));
    setPassphrase("");
    setAskPassphrase(entry.encrypted);
    setError(null);
  };

  const fromScan = tab === "scan";
  const ready = fromScan ? picked !== null && scannedUsable(picked) : pem.trim() !== "";
  const fieldsShown = !fromScan || picked !== null;

  const submit = async () => {
    if (!ready) return;
    return run(
      async () => {
        setError(null);
        const groupId = await resolveGroup("ssh_key", group, newGroup);
        const made = await call("ssh_import", {
          path: fromScan ? picked!.path : null,
          pem: fromScan ? null : pem,
          passphrase: passphrase === "" ? null : passphrase,
          name: name.trim() === "" ? null : name.trim(),
          groupId,
        });
        toast.success(`已导入 ${made.title}`, fromScan ? { description: "原文件没有动，确认能用后可以自己删除" } : undefined);
        props.onDone(made);
      },
      (e) => {
        const code = errorCode(e);
        if (code === "need_passphrase" || code === "wrong_passphrase") setAskPassphrase(true);
        setError(errorMessage(e));
      },
    );
  };

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !busy && props.onOpenChange(o)}
      title="导入私钥"
      description="有密码的私钥先用密码解开，保险库里整条加密保存；以后由 Agent 提供给 ssh，不需要再输密码。"
      width="34rem"
    >
      <form
        className="ssh-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <div className="segmented ssh-tabs" role="tablist">
          {(["scan", "paste"] as const).map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              aria-selected={tab === t}
              className={"segment" + (tab === t ? " on" : "")}
              onClick={() => switchTab(t)}
            >
              {t === "scan" ? "从 ~/.ssh 选择" : "粘贴私钥"}
            </button>
          ))}
        </div>

        {fromScan && <ScanList scan={scan} picked={picked} onPick={pick} />}

        {!fromScan && (
          <label className="field">
            <span className="field-label">私钥内容</span>
            <textarea
              className="input mono ssh-paste"
              rows={8}
              autoFocus
              spellCheck={false}
              placeholder={kPastePrompt}
              value={pem}
              onChange={(e) => setPem(e.target.value)}
            />
            <span className="field-note">支持 OpenSSH 格式（可带密码）和不加密的 PEM / PKCS#8</span>
          </label>
        )}

        {fieldsShown && (
          <>
            <label className="field">
              <span className="field-label">名称</span>
              <input className="input" placeholder="如 github-work" value={name} onChange={(e) => setName(e.target.value)} />
              {!fromScan && <span className="field-note">留空用私钥里的注释</span>}
            </label>
            <KeyGroupField groups={props.groups} value={group} onChange={setGroup} newName={newGroup} onNewName={setNewGroup} />
            {askPassphrase && (
              <PassphraseField label="私钥密码" autoFocus value={passphrase} onChange={setPassphrase} note="只用来解开私钥，不会保存" />
            )}
          </>
        )}

        {error && <Alert>{error}</Alert>}
        <p className="field-note">原文件不会动。确认 ssh、git 能通过 Agent 使用后，可以自己删掉 ~/.ssh 里的私钥。</p>
        <div className="dialog-footer">
          <button type="button" className="btn btn-outline" disabled={busy} onClick={() => props.onOpenChange(false)}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={busy || !ready}>
            {busy ? <Spinner size={14} /> : <KeyRound size={14} />} 导入
          </button>
        </div>
      </form>
    </Dialog>
  );
}

function ScanList(props: { scan: ScannedKey[] | null; picked: ScannedKey | null; onPick: (entry: ScannedKey) => void }) {
  const { scan } = props;
  if (scan === null)
    return (
      <p className="field-note scan-wait">
        <Spinner size={14} /> 正在查找…
      </p>
    );
  if (scan.length === 0) return <p className="field-note">~/.ssh 里没有找到私钥文件，可以切到“粘贴私钥”。</p>;
  return (
    <div className="scan-list" role="listbox" aria-label="~/.ssh 里的私钥">
      {scan.map((entry) => {
        const usable = scannedUsable(entry);
        const on = props.picked?.path === entry.path;
        return (
          <button
            key={entry.path}
            type="button"
            role="option"
            aria-selected={on}
            disabled={!usable}
            className={"scan-row" + (on ? " on" : "")}
            onClick={() => props.onPick(entry)}
          >
            <span className="scan-main">
              <span className="scan-name">
                {entry.file_name}
                {entry.algorithm && <small>{entry.algorithm}</small>}
              </span>
              <span className={"scan-sub" + (entry.problem ? " problem" : " mono")}>
                {entry.problem ?? [entry.comment, entry.fingerprint].filter((t) => t).join(" · ")}
              </span>
            </span>
            {entry.imported_as ? (
              <Chip tone="green" small>
                已保存为 {entry.imported_as}
              </Chip>
            ) : (
              entry.encrypted && (
                <Chip tone="amber" small>
                  <Lock size={11} /> 有密码
                </Chip>
              )
            )}
          </button>
        );
      })}
    </div>
  );
}
