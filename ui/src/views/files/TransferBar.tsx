// The background transfer's state above the files: what moves now, what waits for upload, the
// pause, and the last problem.
import { Pause, Play } from "lucide-react";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { TransferStatus } from "../../api/types";
import { transferLine } from "../../lib/files";
import { useEvent, useLatestLoad } from "../../stores/useEvent";

// file_transfer once, then every "files-transfer"; unknown (null) when it cannot be read.
export function useFileTransfer(): TransferStatus | null {
  const [status, setStatus] = useState<TransferStatus | null>(null);
  const start = useLatestLoad();
  useEffect(() => {
    start(
      () => call("file_transfer"),
      (r) => r.ok && setStatus(r.value),
    );
  }, [start]);
  useEvent("files-transfer", setStatus);
  return status;
}

export function TransferBar(props: { transfer: TransferStatus; syncOn: boolean }) {
  const t = props.transfer;
  const line = transferLine(t, props.syncOn);
  if (!line) return null;
  const toggle = () =>
    call("file_transfer_pause", { paused: !t.paused }).catch((e) => toast.error(errorMessage(e)));
  return (
    <div className="transfer-bar">
      {line.text && (
        <div className="transfer-line">
          <span className="transfer-text">{line.text}</span>
          {line.showToggle && (
            <button type="button" className="btn btn-outline btn-sm" onClick={toggle}>
              {t.paused ? <Play size={13} /> : <Pause size={13} />}
              {t.paused ? "继续" : "暂停"}
            </button>
          )}
        </div>
      )}
      {line.percent !== null && (
        <div className="transfer-track">
          <span style={{ width: `${line.percent}%` }} />
        </div>
      )}
      {t.error && <div className="transfer-error">{t.error}</div>}
    </div>
  );
}
