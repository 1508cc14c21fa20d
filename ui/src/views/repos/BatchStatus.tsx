import type { BatchProgress } from "../../api/types";
import { Spinner } from "../../components/basics";
import { batchStatusText } from "../../lib/repos";

// A running batch over more than one repository, with its bar.
export function BatchStatus(props: { batch: BatchProgress | null }) {
  const { batch } = props;
  if (!batch || batch.total <= 1) return null;
  return (
    <div className="repos-progress" role="status">
      <Spinner size={14} />
      <span>{batchStatusText(batch)}</span>
      {/* Drawn by the interface: the engine's own progress bar is a toolkit control. */}
      <div
        className="transfer-track repos-progress-track"
        role="progressbar"
        aria-label={batchStatusText(batch)}
        aria-valuemin={0}
        aria-valuemax={batch.total}
        aria-valuenow={batch.done}
      >
        <span style={{ width: `${(batch.done / batch.total) * 100}%` }} />
      </div>
    </div>
  );
}
