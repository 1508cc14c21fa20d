// The quick panel window: a welcome before the first vault, its unlock view while the vault is
// locked, and the quick panel once it is unlocked. Escape hides it in every state, also while
// the window still waits for the vault's status.
import { useEffect } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { AppIcon } from "../../components/basics";
import { useVaultStatus } from "../../stores/vaultStatus";
import { QuickPanel } from "../panel/QuickPanel";
import { PanelUnlockView } from "../unlock/PanelUnlockView";
import { StatusFailure } from "./MainWindow";

export function PanelWindow() {
  const { status, failure } = useVaultStatus();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      call("hide_panel").catch(() => undefined);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  if (!status) return failure ? <StatusFailure failure={failure} /> : null;
  if (!status.initialized) return <PanelWelcome />;
  if (!status.unlocked) return <PanelUnlockView status={status} />;
  return <QuickPanel />;
}

function PanelWelcome() {
  return (
    <div className="panel-welcome">
      <AppIcon size={48} />
      <h1 className="unlock-title">欢迎使用 Quivermarsh</h1>
      <p className="unlock-line">先在主窗口创建你的保险库</p>
      <button
        className="btn btn-primary"
        onClick={() => void call("open_main_window").catch((e) => toast.error(errorMessage(e)))}
      >
        打开主窗口
      </button>
    </div>
  );
}
