// The files page: the encrypted files by category as a thumbnail grid or a list, the search,
// the transfer bar, the detail pane of the chosen file, and the import of picked or dropped paths.
import { FileLock, FilePlus, FolderOpen, FolderLock, Plus, Search } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ItemSummary } from "../../api/types";
import { FileCategoryIcon } from "../../components/badges";
import { EmptyState, PageHeader, ShimmerRows } from "../../components/basics";
import { Menu } from "../../components/Menu";
import { formatSize, relativeTime } from "../../lib/format";
import {
  categoryOf, countByCategory, filesMatching, isGridCategory, kFileCategories, mimeLabel,
  type FileCategory,
} from "../../lib/files";
import { categoryLabel } from "../../lib/items";
import { useItemList } from "../../stores/itemList";
import { useSyncInfo } from "../../stores/syncInfo";
import { useEvent } from "../../stores/useEvent";
import { FilterChip } from "../items/ItemList";
import type { PageFocus } from "../shell/pageFocus";
import { FileDetail } from "./FileDetail";
import { useFileVerifyGate } from "./FileVerify";
import { Thumbnail } from "./Thumbnail";
import { useThumbnailCache, type ThumbnailCache } from "./thumbnails";
import { TransferBar, useFileTransfer } from "./TransferBar";
import { useFileDrop } from "./useFileDrop";
import "./files.css";

export function pickAndImport(folder: boolean, onImport: (paths: string[]) => void) {
  call("file_pick", { folder }).then(
    (paths) => paths.length > 0 && onImport(paths),
    (e) => toast.error(errorMessage(e)),
  );
}

export function FilesPage(props: PageFocus & { onImport: (paths: string[]) => void }) {
  const { focusId, onFocusHandled, onImport } = props;
  const list = useItemList({ type: "file" });
  const [search, setSearch] = useState("");
  const [tab, setTab] = useState<FileCategory | "all">("all");
  const [selected, setSelected] = useState<string | null>(null);
  const cache = useThumbnailCache();
  // Uploads wait only while an account server is connected; without one every file stays here.
  const syncOn = useSyncInfo().info?.remote != null;
  const transfer = useFileTransfer();
  const gate = useFileVerifyGate();
  const dragging = useFileDrop(onImport);

  useEvent("files-changed", () => cache.invalidate());
  useEvent("file-verified", () => cache.invalidate());

  const all = useMemo(() => filesMatching(list.items, ""), [list.items]);
  const matching = useMemo(() => filesMatching(list.items, search), [list.items, search]);
  const counts = countByCategory(matching);
  useEffect(() => cache.retain(new Set(all.map((f) => f.id))), [cache, all]);

  useEffect(() => {
    if (!focusId || !list.loaded) return;
    setSelected(focusId);
    setTab("all");
    setSearch("");
    onFocusHandled();
  }, [focusId, list.loaded, onFocusHandled]);

  const shownSelection = selected && all.some((f) => f.id === selected) ? selected : null;

  const preview = async (file: { id: string; sensitive: boolean; name: string }) => {
    if (file.sensitive && !(await gate.ensure(file.name))) return;
    call("file_open_preview", { id: file.id }).catch((e) => toast.error(errorMessage(e)));
  };
  const previewItem = (item: ItemSummary) =>
    preview({ id: item.id, sensitive: item.file?.sensitive ?? false, name: item.title });

  const addMenu = (
    <Menu
      label="添加文件"
      trigger={
        <button type="button" className="btn btn-primary">
          <Plus size={15} /> 添加文件
        </button>
      }
      entries={[
        {
          kind: "item",
          label: (
            <>
              <FilePlus size={14} /> 选择文件
            </>
          ),
          onSelect: () => pickAndImport(false, onImport),
        },
        {
          kind: "item",
          label: (
            <>
              <FolderOpen size={14} /> 选择文件夹
            </>
          ),
          onSelect: () => pickAndImport(true, onImport),
        },
      ]}
    />
  );

  const section = (category: FileCategory, files: ItemSummary[]) => (
    <FileSection
      key={category}
      category={category}
      files={files}
      cache={cache}
      selected={shownSelection}
      onSelect={setSelected}
      onPreview={previewItem}
      heading={tab === "all"}
    />
  );
  let content;
  if (!list.loaded) content = <ShimmerRows rows={4} />;
  else if (all.length === 0)
    content = (
      <EmptyState
        icon={<FolderLock size={24} />}
        title="还没有文件"
        text="证件照、私人照片、PDF 和隐私文本放在这里。文件在本机加密后分块同步，服务器只保存密文。也可以直接把文件拖进来。"
        action={
          <div className="empty-actions">
            <button type="button" className="btn btn-primary" onClick={() => pickAndImport(false, onImport)}>
              <FilePlus size={15} /> 选择文件
            </button>
            <button type="button" className="btn btn-outline" onClick={() => pickAndImport(true, onImport)}>
              <FolderOpen size={15} /> 选择文件夹
            </button>
          </div>
        }
      />
    );
  else if (tab === "all") {
    const sections = kFileCategories.filter((c) => counts[c] > 0);
    content =
      sections.length === 0 ? (
        <p className="files-none">没有匹配的文件</p>
      ) : (
        sections.map((c) => section(c, matching.filter((f) => categoryOf(f) === c)))
      );
  } else {
    const files = matching.filter((f) => categoryOf(f) === tab);
    content =
      files.length > 0 ? (
        section(tab, files)
      ) : (
        <p className="files-none">{search.trim() ? "没有匹配的文件" : `还没有${categoryLabel(tab)}`}</p>
      );
  }

  return (
    <div className="page files-page">
      <PageHeader
        title="文件保险箱"
        count={all.length}
        subtitle="本机加密后分块同步，预览只在内存中解密，不写临时文件"
        actions={addMenu}
      />
      {transfer && <TransferBar transfer={transfer} syncOn={syncOn} />}
      <div className={"files-columns" + (shownSelection ? " with-pane" : "")}>
        <div className="files-main">
          {all.length > 0 && (
            <>
              <div className="input-wrap files-search">
                <span className="input-icon">
                  <Search size={15} />
                </span>
                <input
                  className="input"
                  value={search}
                  placeholder="搜索文件名、标签"
                  onChange={(e) => setSearch(e.target.value)}
                />
              </div>
              <div className="chip-row">
                <FilterChip on={tab === "all"} onClick={() => setTab("all")}>
                  全部 {matching.length}
                </FilterChip>
                {kFileCategories.map((c) => (
                  <FilterChip key={c} on={tab === c} onClick={() => setTab(c)}>
                    {categoryLabel(c)} {counts[c]}
                  </FilterChip>
                ))}
              </div>
            </>
          )}
          {content}
        </div>
        {shownSelection && (
          <aside className="files-pane" aria-label="文件详情">
            <FileDetail
              key={shownSelection}
              id={shownSelection}
              cache={cache}
              transfer={transfer}
              syncOn={syncOn}
              onClose={() => setSelected(null)}
              onPreview={(f) => preview({ id: f.id, sensitive: f.sensitive, name: f.filename })}
              onDeleted={() => setSelected(null)}
            />
          </aside>
        )}
      </div>
      {gate.dialog}
      {dragging && <DropOverlay />}
    </div>
  );
}

function DropOverlay() {
  return (
    <div className="files-drop" aria-live="polite">
      <div className="files-drop-card">
        <FileLock size={30} />
        <strong>松开以加密导入</strong>
        <span>文件在本机加密后才写入磁盘，明文不落盘</span>
      </div>
    </div>
  );
}

function FileSection(props: {
  category: FileCategory;
  files: ItemSummary[];
  cache: ThumbnailCache;
  selected: string | null;
  onSelect: (id: string) => void;
  onPreview: (item: ItemSummary) => void;
  heading: boolean;
}) {
  const grid = isGridCategory(props.category);
  return (
    <section className="file-section">
      {props.heading && (
        <h2 className="file-section-title">
          <FileCategoryIcon category={props.category} size="sm" />
          {categoryLabel(props.category)}
          <span className="page-count">{props.files.length}</span>
        </h2>
      )}
      <div className={grid ? "file-grid" : "file-list card"}>
        {props.files.map((f) => (
          <FileEntry
            key={f.id}
            item={f}
            grid={grid}
            cache={props.cache}
            active={props.selected === f.id}
            onSelect={() => props.onSelect(f.id)}
            onPreview={() => props.onPreview(f)}
          />
        ))}
      </div>
    </section>
  );
}

function FileEntry(props: {
  item: ItemSummary;
  grid: boolean;
  cache: ThumbnailCache;
  active: boolean;
  onSelect: () => void;
  onPreview: () => void;
}) {
  const { item } = props;
  const file = item.file!;
  const thumb = (
    <Thumbnail
      cache={props.cache}
      id={item.id}
      updatedAt={item.updated_at}
      hasThumb={file.has_thumb}
      mime={file.mime}
      category={file.category}
      sensitive={file.sensitive}
      fit={props.grid ? "cover" : "contain"}
      icon={props.grid ? "lg" : "sm"}
    />
  );
  const common = {
    role: "button",
    tabIndex: 0,
    "data-id": item.id,
    title: `${item.title}（双击预览）`,
    onClick: props.onSelect,
    onDoubleClick: props.onPreview,
    onKeyDown: (e: React.KeyboardEvent) => e.key === "Enter" && props.onPreview(),
  };
  if (props.grid)
    return (
      <div className={"file-tile" + (props.active ? " active" : "")} {...common}>
        <span className="file-tile-thumb">{thumb}</span>
        <span className="file-tile-title">{item.title}</span>
        <span className="file-tile-line">
          {formatSize(file.size)}
          {file.width !== null && file.height !== null && ` · ${file.width}×${file.height}`}
        </span>
      </div>
    );
  return (
    <div className={"list-row file-row" + (props.active ? " active" : "")} {...common}>
      <span className="file-row-thumb">{thumb}</span>
      <span className="row-main">
        <span className="row-title">
          {item.title}
          {file.sensitive && !file.has_thumb && <span className="chip tone-amber chip-sm">高敏感</span>}
        </span>
        {item.tags.length > 0 && <span className="row-sub">{item.tags.map((t) => "#" + t).join(" ")}</span>}
      </span>
      <span className="file-row-type">{mimeLabel(file.mime, item.title)}</span>
      <span className="file-row-size">{formatSize(file.size)}</span>
      <span className="file-row-time">{relativeTime(item.updated_at)}</span>
    </div>
  );
}
