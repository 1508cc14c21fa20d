// Moving this device over to an account whose data were made on another computer: the old vault
// is backed up first, then either merged into the account or left out.
import { AlertTriangle } from "lucide-react";
import { useState, type FormEvent } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { Spinner } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { SignInFields, signInReady, useSignIn } from "../../components/SignInFields";
import { useBusy } from "../../components/useBusy";
import { switchToast } from "../../lib/sync";
import { useBiometricSupported } from "../../stores/biometricSupport";

const kChoices: { merge: boolean; title: string; text: string; tag?: string }[] = [
  {
    merge: true,
    title: "把本机数据并入这个账号",
    tag: "推荐",
    text: "本机条目和文件重新加密后加入这个账号，同步到它的所有设备；同名分组合并成一个。",
  },
  { merge: false, title: "放弃本机数据", text: "这台电脑只保留这个账号在服务器上的数据。" },
];

// Only a system with a biometric facility has a quick unlock to switch on again.
function backupNote(biometric: boolean | null): string {
  const base = "两种方式都会先把本机保险库备份到数据目录的 backups 文件夹。之后解锁要用这个账号的主密码";
  return biometric ? `${base}，Windows Hello 解锁需要重新开启。` : `${base}。`;
}

// The switch toast stays longer than the others: it names the backup folder.
const kSwitchToastMs = 10_000;

export function SwitchAccountDialog(props: {
  email: string | null;
  onClose: () => void;
  onSwitched: () => void;
}) {
  const [merge, setMerge] = useState(true);
  const signIn = useSignIn();
  const { password, secretKey } = signIn.values;
  const { busy, run } = useBusy();
  const biometric = useBiometricSupported();
  const ready = signInReady(signIn.values, { secretKey: true });
  const email = props.email ?? "";

  const close = () => {
    signIn.clear();
    setMerge(true);
    props.onClose();
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (busy || !ready) return;
    void run(async () => {
      const result = await call("sync_switch_account", { email, password, secretKey, merge });
      const { title, description } = switchToast(result, merge);
      toast.success(title, { description, duration: kSwitchToastMs });
      close();
      props.onSwitched();
    });
  };

  return (
    <Dialog
      open={props.email !== null}
      onOpenChange={(open) => !open && !busy && close()}
      title={`改用账号 ${email}？`}
      description="本机保险库不属于这个账号，可能是两台电脑各自新建的。可以让这台电脑改用这个账号："
      hideClose={busy}
      width="540px"
    >
      <form className="sync-switch" onSubmit={submit} noValidate>
        <div className="sync-switch-choices" role="radiogroup" aria-label="本机数据">
          {kChoices.map((choice) => (
            <button
              key={choice.title}
              type="button"
              role="radio"
              aria-checked={merge === choice.merge}
              className={"sync-switch-choice" + (merge === choice.merge ? " on" : "")}
              disabled={busy}
              onClick={() => setMerge(choice.merge)}
            >
              <span className="sync-switch-choice-title">
                {choice.title}
                {choice.tag && <span className="chip chip-sm tone-brand">{choice.tag}</span>}
              </span>
              <span className="card-text">{choice.text}</span>
            </button>
          ))}
        </div>
        <div className="alert tone-amber">
          <AlertTriangle size={15} />
          <span>{backupNote(biometric)}</span>
        </div>
        <SignInFields
          values={signIn.values}
          onChange={signIn.change}
          busy={busy}
          password={{ label: "这个账号的主密码", autoFocus: true }}
          secretKey={{ label: "这个账号的 Secret Key", note: "在建这个账号的电脑上，设置 → Secret Key 里可以查看" }}
        />
        <div className="dialog-footer">
          <button type="button" className="btn btn-outline" disabled={busy} onClick={close}>
            取消
          </button>
          <button type="submit" className={"btn " + (merge ? "btn-primary" : "btn-danger")} disabled={busy || !ready}>
            {busy && <Spinner size={14} />}
            {busy ? "切换中…" : merge ? "并入并改用这个账号" : "放弃本机数据并改用"}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
