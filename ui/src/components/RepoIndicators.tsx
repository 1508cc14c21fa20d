// The small indicators of one repository, shown by its row on the repositories page and by the
// quick panel: the state chip, the commits behind and ahead of the upstream, and the branch.
import { ArrowDown, ArrowUp } from "lucide-react";
import type { RepoRecord } from "../api/types";
import { branchText, statusChip } from "../lib/repos";
import { Chip, Spinner } from "./basics";
import { Tip } from "./Tip";
import "./RepoIndicators.css";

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
