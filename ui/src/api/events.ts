// The back end's events as the windows receive them: each event's name with its payload. Every
// listener goes through `useEvent`, which takes its payload type from this map, so a name that
// is not sent or a payload read as the wrong type fails the type check. The map holds exactly the
// events the program sends (qm_ui_commands_tests checks it against the back end's catalogue).
import type {
  DraggedPaths, FileDownloadProgress, ImportProgress, RepoBatchEvent, RepoState, SyncStatus,
  TransferStatus, UpdateStatus,
} from "./types";

// The pages the main window can be asked to show.
export type NavigatePage = "quota" | "about" | "webapps" | "repos" | "settings";

export interface Events {
  // Something changed; the views that show it read it again.
  "vault-changed": null;
  "items-changed": null;
  "agent-changed": null;
  "secrets-changed": null;
  "repos-changed": null;
  "files-changed": null;
  "quota-changed": null;
  "webapps-changed": null;
  "shortcuts-changed": null;
  // The subsystems' records.
  "files-transfer": TransferStatus;
  "file-import-progress": ImportProgress;
  "repo-batch": RepoBatchEvent;
  "repo-progress": RepoState & { id: string };
  "sync-status": SyncStatus;
  "update-changed": UpdateStatus;
  // One sender each.
  "file-verified": true;
  "file-download-progress": FileDownloadProgress;
  "webapp-active": string | null;
  "webapp-url": { id: string; url: string };
  "panel-shown": null;
  "agent-confirm": null;
  "agent-unlock": string | null;
  "preview-open": { id: string };
  "files-add": null;
  "keyring-waiting": boolean;
  "navigate": NavigatePage;
  // The desktop window's file drags from another program.
  "drag-enter": DraggedPaths;
  "drag-leave": DraggedPaths;
  "drag-drop": DraggedPaths;
}

export type EventName = keyof Events;
export type PayloadOf<E extends EventName> = Events[E];
