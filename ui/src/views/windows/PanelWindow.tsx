// The quick panel window: its unlock view while the vault is locked.
import { LayoutGrid } from "lucide-react";
import { EmptyState } from "../../components/basics";
import { useVaultStatus } from "../../stores/vaultStatus";
import { PanelUnlockView } from "../unlock/PanelUnlockView";
import { StatusFailure } from "./MainWindow";

export function PanelWindow() {
  const { status, failure } = useVaultStatus();
  if (!status) return failure ? <StatusFailure failure={failure} /> : null;
  if (status.initialized && !status.unlocked) return <PanelUnlockView status={status} />;
  return <OtherWindow />;
}

// Window contents this version does not have yet.
export function OtherWindow() {
  return (
    <div className="window-center">
      <EmptyState icon={<LayoutGrid size={24} />} title="这个窗口还没有开放" />
    </div>
  );
}
