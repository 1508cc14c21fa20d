// The main window: the first-run flow, the unlock view or the shell, by the vault's state.
import "./windows.css";
import { useState } from "react";
import { errorMessage } from "../../api/errors";
import type { Route } from "../../lib/items";
import { Alert, AppIcon } from "../../components/basics";
import { useVaultStatus } from "../../stores/vaultStatus";
import { SetupView } from "../setup/SetupView";
import { AppShell } from "../shell/AppShell";
import { UnlockView } from "../unlock/UnlockView";

const kFirstRoute: Route = { page: "overview" };

export function MainWindow() {
  const { status, failure, reload } = useVaultStatus();
  // Set when the create form is submitted: keeps the first-run flow on screen after the new
  // vault is unlocked, so that its recovery kit can be shown.
  const [creating, setCreating] = useState(false);
  // The page of the shell outlives a lock, so that unlocking returns to it; a vault made or
  // logged in anew starts on the overview.
  const [route, setRoute] = useState<Route>(kFirstRoute);
  if (!status) return failure ? <StatusFailure failure={failure} /> : null;
  if (!status.initialized && route !== kFirstRoute) setRoute(kFirstRoute);
  if (!status.initialized || creating)
    return (
      <SetupView
        onCreateStarted={() => setCreating(true)}
        onFinished={() => {
          setCreating(false);
          reload();
        }}
      />
    );
  if (status.unlocked) return <AppShell status={status} route={route} onRoute={setRoute} />;
  return <UnlockView status={status} />;
}

// A window whose vault state cannot be read says why instead of staying blank; the next
// focus, visibility change or event tries again.
export function StatusFailure(props: { failure: unknown }) {
  return (
    <div className="status-failure">
      <AppIcon size={40} />
      <Alert>{errorMessage(props.failure)}</Alert>
    </div>
  );
}
