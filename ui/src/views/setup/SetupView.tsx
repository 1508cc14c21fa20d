// The first-run flow of the main window: create a vault and keep its kit, or sign in.
import { useEffect, useState } from "react";
import { call } from "../../api/commands";
import type { RecoveryKit } from "../../api/types";
import { useShortcuts } from "../../stores/shellStores";
import { useLatestLoad } from "../../stores/useEvent";
import { CreateVaultView } from "./CreateVaultView";
import { LoginDeviceView } from "./LoginDeviceView";
import { RecoveryKitView } from "./RecoveryKitView";
import { SetupLayout } from "./SetupLayout";

export function SetupView(props: { onCreateStarted: () => void; onFinished: () => void }) {
  const [mode, setMode] = useState<"create" | "login">("create");
  const [kit, setKit] = useState<RecoveryKit | null>(null);
  const shortcuts = useShortcuts();
  // The device's settings outlive a reset of its data, so the sample states their delay.
  const [clearSecs, setClearSecs] = useState<number | null>(null);
  const startSettings = useLatestLoad();
  useEffect(() => {
    startSettings(
      () => call("get_settings"),
      (r) => r.ok && setClearSecs(r.value.clipboard_clear_secs),
    );
  }, [startSettings]);
  let body;
  if (kit) body = <RecoveryKitView kit={kit} onDone={props.onFinished} />;
  else if (mode === "login") body = <LoginDeviceView onCreate={() => setMode("create")} />;
  else
    body = (
      <CreateVaultView onStarted={props.onCreateStarted} onCreated={setKit} onLogin={() => setMode("login")} />
    );
  return <SetupLayout panelShortcut={shortcuts.panel || null} clipboardClearSecs={clearSecs}>{body}</SetupLayout>;
}
