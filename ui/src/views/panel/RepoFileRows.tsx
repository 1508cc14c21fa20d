// The quick panel's rows of the 仓库 and 文件 tabs: a repository with its state and the ways to
// open or pull it, and a file with its preview.
import { ArrowDownToLine, Code2, Eye, FolderOpen, Lock, SquareTerminal } from "lucide-react";
import type { ItemSummary, RepoOpenTarget, RepoRecord } from "../../api/types";
import { FileIcon, ItemBadge } from "../../components/badges";
import { homeRelative } from "../../lib/fields";
import { formatSize } from "../../lib/format";
import { categoryLabel } from "../../lib/items";
import { branchText } from "../../lib/repos";
import { RepoAheadBehind, RepoStatusChip } from "../../components/RepoIndicators";
import { Row, RowButton, type RowSelection } from "./PanelRows";

// The second line of a repository: branch and folder once cloned here, else the item's subtitle.
function repoLine(item: ItemSummary, repo: RepoRecord | null, home: string | null): string {
  if (!repo?.local_path) return item.subtitle;
  const path = homeRelative(repo.local_path, home);
  const branch = branchText(repo);
  return branch ? `${branch} · ${path}` : path;
}

export function RepoRow(
  props: RowSelection & {
    item: ItemSummary;
    repo: RepoRecord | null;
    home: string | null;
    onOpen: (target: RepoOpenTarget) => void;
    onPull: () => void;
  },
) {
  const { item, repo } = props;
  // Only a working copy that is there can be opened from its buttons; any other state shows
  // its chip in their place.
  const ok = repo?.state === "ok";
  return (
    <Row
      selected={props.selected}
      onSelect={props.onSelect}
      className="repo"
      onDoubleClick={ok ? () => props.onOpen("editor") : undefined}
    >
      <ItemBadge item={item} />
      <div className="panel-row-text">
        <div className="panel-row-title">
          {item.title}
          {repo && <RepoAheadBehind repo={repo} />}
        </div>
        <div className="panel-row-sub mono-line">{repoLine(item, repo, props.home)}</div>
      </div>
      {repo && (
        <span className={"panel-row-chip" + (ok ? " idle-only" : "")}>
          <RepoStatusChip repo={repo} />
        </span>
      )}
      {ok && (
        <div className="panel-row-btns">
          <RowButton label="终端（Ctrl+T）" onClick={() => props.onOpen("terminal")}>
            <SquareTerminal size={14} />
          </RowButton>
          <RowButton label="VS Code（Enter）" main onClick={() => props.onOpen("editor")}>
            <Code2 size={14} />
          </RowButton>
          <RowButton label="文件夹" onClick={() => props.onOpen("folder")}>
            <FolderOpen size={14} />
          </RowButton>
          <RowButton label="Pull" onClick={props.onPull}>
            <ArrowDownToLine size={14} />
          </RowButton>
        </div>
      )}
    </Row>
  );
}

export function FileRow(props: RowSelection & { item: ItemSummary; onPreview: () => void }) {
  const { item } = props;
  const file = item.file;
  const line = file ? `${categoryLabel(file.category)} · ${formatSize(file.size)}` : "";
  return (
    <Row selected={props.selected} onSelect={props.onSelect} className="file" onDoubleClick={props.onPreview}>
      <FileIcon mime={file?.mime ?? ""} category={file?.category ?? "other"} tone="amber" />
      <div className="panel-row-text">
        <div className="panel-row-title">
          {item.title}
          {file?.sensitive && <Lock size={12} className="panel-row-lock" aria-label="高敏感" />}
        </div>
        <div className="panel-row-sub">{line}</div>
      </div>
      <div className="panel-row-btns">
        <RowButton label="预览（Enter）" main onClick={props.onPreview}>
          <Eye size={14} />
        </RowButton>
      </div>
    </Row>
  );
}
