// The about page's danger zone: clearing this device's data and deleting the account, each
// behind a dialog that shows what goes and asks for a typed word.
import { Eraser, UserX } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ResetPreview } from "../../api/types";
import { Dialog } from "../../components/Dialog";
import { Alert, Spinner } from "../../components/basics";
import { SecretInput } from "../../components/inputs";
import { useBiometricSupported } from "../../stores/biometricSupport";
import { useBusy } from "../../components/useBusy";
import { ConfirmWordField, useConfirmWord } from "../../components/ConfirmWordField";

const kKeptLocally = "clone 下来的仓库、写到仓库里的密档、手动导出的私钥文件；自动锁定、快捷键等偏好设置。";

export function DangerZone(props: { connected: boolean }) {
  const [open, setOpen] = useState<"clear" | "delete" | null>(null);
  return (
    <section className="card card-red danger-zone">
      <div className="danger-row">
        <span className="danger-tile">
          <Eraser size={16} />
        </span>
        <div className="danger-text">
          <div className="danger-title">清除本机数据</div>
          <p className="card-text">
            删除本机的保险库和系统密钥库里的凭据，回到首次启动的状态。服务器上的数据不受影响，可以再用“登录已有账号”拉回来。
          </p>
        </div>
        <button className="btn btn-outline btn-sm danger-outline" onClick={() => setOpen("clear")}>
          清除本机数据…
        </button>
      </div>
      <div className="danger-row">
        <span className="danger-tile">
          <UserX size={16} />
        </span>
        <div className="danger-text">
          <div className="danger-title">注销账号</div>
          <p className="card-text">
            {props.connected
              ? "删除服务器上的账号和其中的全部条目、文件，所有设备退出登录，同时清除本机数据。不再使用 Quivermarsh 时用。"
              : "本机没有连接同步服务，注销只删除这台电脑上的数据，效果同“清除本机数据”，但要先验证主密码。"}
          </p>
        </div>
        <button className="btn btn-outline btn-sm danger-outline" onClick={() => setOpen("delete")}>
          注销账号…
        </button>
      </div>
      {open === "clear" && <ClearDataDialog onClose={() => setOpen(null)} />}
      {open === "delete" && <DeleteAccountDialog onClose={() => setOpen(null)} />}
    </section>
  );
}

// What removing this device's data would touch, read once when a dialog opens.
function useResetPreview(): ResetPreview | null {
  const [preview, setPreview] = useState<ResetPreview | null>(null);
  useEffect(() => {
    let live = true;
    call("reset_preview").then(
      (p) => live && setPreview(p),
      (e) => live && toast.error(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, []);
  return preview;
}

// A 520-px dialog that cannot be closed while its action runs.
function DangerDialog(props: {
  title: string;
  text: string;
  busy: boolean;
  onClose: () => void;
  children: React.ReactNode;
}) {
  return (
    <Dialog
      open
      onOpenChange={(o) => !o && !props.busy && props.onClose()}
      title={props.title}
      description={props.text}
      hideClose={props.busy}
      width="520px"
      className="danger-dialog"
    >
      {props.children}
    </Dialog>
  );
}

function Lists(props: { removed: string[]; kept: string }) {
  return (
    <div className="danger-lists">
      <div className="danger-list-title">会删除</div>
      <ul>
        {props.removed.map((r) => (
          <li key={r}>{r}</li>
        ))}
      </ul>
      <div className="danger-list-title">不会删除</div>
      <p className="card-text">{props.kept}</p>
    </div>
  );
}

function ClearDataDialog(props: { onClose: () => void }) {
  const preview = useResetPreview();
  const confirmWord = useConfirmWord("清除");
  const { busy, run } = useBusy();
  const biometric = useBiometricSupported();
  const count = preview?.items != null ? `（${preview.items} 个条目）` : "";

  const clear = () =>
    run(async () => {
      await call("reset_all_data");
      toast.success("本机数据已清除");
      props.onClose();
    });

  return (
    <DangerDialog title="清除本机全部数据？" text="清除后程序回到首次启动的状态，此操作无法撤销。" busy={busy} onClose={props.onClose}>
      <Lists
        removed={[
          `本机保险库${count}，以及仓库本机路径等只存在本机的记录`,
          biometric ? "系统密钥库里的 Secret Key、同步登录凭据和 Windows Hello 解锁密钥" : "系统密钥库里的 Secret Key 和同步登录凭据",
          "当前 API Key 组、私钥组等跟账号相关的本机设置",
          "“私钥文件”方式写进 ~/.ssh 的私钥（原有的文件放回原处），SSH Agent 锁定后继续提供的缓存",
        ]}
        kept={`服务器上的数据；${kKeptLocally}`}
      />
      {preview &&
        (preview.email ? (
          <Alert tone={preview.pending ? "red" : "amber"}>
            {preview.pending && "还有改动没有推送到服务器，清除后这些改动会丢失。请先到“同步与设备”立即同步。"}
            {`本设备会从账号 ${preview.email} 注销。重新登录需要邮箱、主密码和 Secret Key，确认你手上有 Secret Key（可在“设置 → Secret Key”查看）后再清除。`}
          </Alert>
        ) : (
          <Alert tone="red">本机保险库没有连接同步服务，数据只在这台电脑上，清除后无法恢复。</Alert>
        ))}
      <ConfirmWordField confirm={confirmWord} disabled={busy} />
      <div className="dialog-footer">
        <button className="btn btn-outline" disabled={busy} onClick={props.onClose}>
          取消
        </button>
        <button
          className="btn btn-danger"
          disabled={busy || !preview || !confirmWord.confirmed}
          onClick={() => void clear()}
        >
          {busy ? "清除中…" : "清除本机数据"}
        </button>
      </div>
    </DangerDialog>
  );
}

function DeleteAccountDialog(props: { onClose: () => void }) {
  const preview = useResetPreview();
  const [password, setPassword] = useState("");
  const confirmWord = useConfirmWord("注销");
  const { busy, run } = useBusy();
  const connected = preview?.email != null;
  const count = preview?.items != null ? `（${preview.items} 个条目）` : "";

  const remove = () =>
    run(async () => {
      await call("delete_account", { password });
      setPassword("");
      if (connected) toast.success("账号已注销", { description: "服务器和本机上的数据都已删除" });
      else toast.success("本机数据已清除");
      props.onClose();
    });

  const removed = [
    ...(connected ? [`服务器上的账号 ${preview?.email}，以及其中的全部条目和文件`, "所有设备的登录：其他电脑会断开同步"] : []),
    `本机数据，同“清除本机数据”：保险库${count}、系统密钥库里的凭据、跟账号相关的本机设置、写进 ~/.ssh 的私钥文件`,
  ];
  return (
    <DangerDialog
      title="注销账号？"
      text={
        connected
          ? "服务器和本机上的数据都会删除，程序回到首次启动的状态。此操作无法撤销。"
          : "本机没有连接同步服务，只会删除这台电脑上的数据，程序回到首次启动的状态。此操作无法撤销。"
      }
      busy={busy}
      onClose={props.onClose}
    >
      <Lists
        removed={removed}
        kept={(connected ? "其他电脑上的本地副本：那边只会断开同步，需要在那台电脑上用“清除本机数据”自己清除；" : "") + kKeptLocally}
      />
      {preview && (
        <Alert tone="red">
          {connected ? (
            <>
              {`以后想再用 ${preview.email}，需要凭新的邀请码重新注册，得到的是一个全新的空账号。`}
              {preview.admin &&
                "你是服务器管理员：你发出但还没被使用的邀请码会一起作废；如果你是唯一的管理员，服务器可能会拒绝注销。"}
            </>
          ) : (
            "数据只在这台电脑上，删除后无法恢复。"
          )}
        </Alert>
      )}
      <label className="field">
        <span className="field-label">主密码</span>
        <SecretInput
          secret
          autoFocus
          value={password}
          disabled={busy}
          autoComplete="current-password"
          onChange={(e) => setPassword(e.target.value)}
        />
      </label>
      <ConfirmWordField confirm={confirmWord} disabled={busy} />
      <div className="dialog-footer">
        <button className="btn btn-outline" disabled={busy} onClick={props.onClose}>
          取消
        </button>
        <button
          className="btn btn-danger"
          disabled={busy || !preview || password === "" || !confirmWord.confirmed}
          onClick={() => void remove()}
        >
          {busy ? (
            <>
              <Spinner size={14} /> 注销中…
            </>
          ) : (
            "注销账号"
          )}
        </button>
      </div>
    </DangerDialog>
  );
}
