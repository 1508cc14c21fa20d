// The updater's state (`update_info`, `update_check`, the event "update-changed").
export type UpdatePhase = "idle" | "checking" | "downloading" | "installing";
export interface ReleaseNotes {
  version: string;
  date: string | null;
  notes: string;
}
export interface AvailableUpdate {
  version: string;
  date: string | null;
  notes: ReleaseNotes[];
}
export interface UpdateStatus {
  current: string;
  disabled: string | null;
  install_blocked: string | null;
  phase: UpdatePhase;
  checked_at: number | null;
  available: AvailableUpdate | null;
  downloaded: number;
  total: number | null;
  error: string | null;
}
