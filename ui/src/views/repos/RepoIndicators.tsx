// The small indicators of one repository, shown by its row and by the quick panel: the state
// chip, the commits behind and ahead of the upstream, the branch, and a running batch's bar.
import { ArrowDown, ArrowUp } from "lucide-react";
import type { BatchProgress, RepoRecord } from "../../api/types";
import { Chip, Spinner } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { batchStatusText, branchText, statusChip } from "../../lib/repos";

export function RepoStatusChip(props: { repo: RepoRecord }) {
  const chip = statusChip(props.repo);
  return (
    <Chip tone={chip.tone} small>
      {chip.spinning && <Spinner size={11} />}
      {chip.text}
    </Chip>
  );
}

export function RepoAheadBehind(props: { repo: RepoRecord }) {
  const s = props.repo.status;
  if (!s || (s.behind === 0 && s.ahead === 0)) return null;
  return (
    <span className="repo-ahead-behind">
      {s.behind > 0 && (
        <Tip text={`落后远程 ${s.behind} 个提交`}>
          <span className="repo-behind">
            <ArrowDown size={12} aria-hidden />
            {s.behind}
          </span>
        </Tip>
      )}
      {s.ahead > 0 && (
        <Tip text={`有 ${s.ahead} 个提交未推送`}>
          <span className="repo-ahead">
            <ArrowUp size={12} aria-hidden />
            {s.ahead}
          </span>
        </Tip>
      )}
    </span>
  );
}

export function RepoBranch(props: { repo: RepoRecord }) {
  const text = branchText(props.repo);
  return text ? <span className="repo-branch mono">{text}</span> : null;
}

// A running batch over more than one repository, with its bar.
export function BatchStatus(props: { batch: BatchProgress | null }) {
  const { batch } = props;
  if (!batch || batch.total <= 1) return null;
  return (
    <div className="repos-progress" role="status">
      <Spinner size={14} />
      <span>{batchStatusText(batch)}</span>
      <progress max={batch.total} value={batch.done} />
    </div>
  );
}
