// The detail pane of one file: its thumbnail, name, chips, actions, facts and the edits of its
// category, sensitivity, offline mark, tags and notes.
import { Download, Eye, EyeOff, HardDrive, Lock, ShieldCheck, Trash2, X } from "lucide-react";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { FilePatch, FileView, TransferStatus } from "../../api/types";
import { ConfirmDialog } from "../../components/Dialog";
import { Chip, PathText, ShimmerRows } from "../../components/basics";
import { Switch, TagInput } from "../../components/inputs";
import { formatSize } from "../../lib/format";
import { kFileCategories, localTimeText, mimeLabel, takenAtText } from "../../lib/files";
import { categoryLabel } from "../../lib/items";
import { useEvent, useLatestLoad } from "../../stores/useEvent";
import { Thumbnail } from "./Thumbnail";
import type { ThumbnailCache } from "./thumbnails";
import { Tip } from "../../components/Tip";

function syncText(file: FileView, transfer: TransferStatus | null, syncOn: boolean): ReactNode {
  if (!syncOn) return "仅在本机（没有开启同步）";
  if (file.uploading) {
    const a = transfer?.active;
    if (a && a.item_id === file.id && a.direction === "upload")
      return `上传中 ${a.total_bytes > 0 ? Math.round((a.done_bytes / a.total_bytes) * 100) : 0}%`;
    return <span className="file-sync-pending">仅在本机，还没上传完</span>;
  }
  return file.local ? "已同步，原文件在本机" : "已同步，打开时下载原文件";
}

export function FileDetail(props: {
  id: string;
  cache: ThumbnailCache;
  transfer: TransferStatus | null;
  syncOn: boolean;
  onClose: () => void;
  onPreview: (file: FileView) => void;
  onDeleted: () => void;
}) {
  const { id } = props;
  const [file, setFile] = useState<FileView | null>(null);
  const [name, setName] = useState("");
  const [notes, setNotes] = useState("");
  const [deleting, setDeleting] = useState(false);
  const start = useLatestLoad();

  const load = useCallback(() => {
    start(
      () => call("file_get", { id }),
      (r) => {
        if (!r.ok) {
          toast.error(errorMessage(r.error));
          return;
        }
        setFile(r.value);
        setName(r.value.filename);
        setNotes(r.value.notes);
      },
    );
  }, [id, start]);
  useEffect(load, [load]);
  useEvent("items-changed", load);
  useEvent("files-changed", load);

  if (!file) return <ShimmerRows rows={5} />;

  const update = (patch: FilePatch, shown: Partial<FileView>) => {
    setFile({ ...file, ...shown });
    call("file_update", { id, patch }).catch((e) => {
      toast.error(errorMessage(e));
      load();
    });
  };
  const saveName = () => {
    const trimmed = name.trim();
    if (trimmed !== "" && trimmed !== file.filename) update({ filename: trimmed }, { filename: trimmed });
    else setName(file.filename);
  };
  const setOffline = (offline: boolean) => {
    setFile({ ...file, offline });
    call("file_set_offline", { id, offline }).then(
      () =>
        offline
          ? toast.success("已设为离线可用", { description: "原文件会保留在本机，不被缓存清理" })
          : toast.success("已取消离线可用"),
      (e) => {
        toast.error(errorMessage(e));
        load();
      },
    );
  };
  const exportFile = () =>
    call("file_export", { id }).then(
      (path) => path && toast.success("已导出", { description: <PathText path={path} /> }),
      (e) => toast.error(errorMessage(e)),
    );
  const remove = () =>
    call("delete_item", { id }).then(
      () => {
        setDeleting(false);
        toast.success("已移到回收站", { description: "可以在回收站恢复" });
        props.onDeleted();
      },
      (e) => toast.error(errorMessage(e)),
    );
  const active = props.transfer?.active;
  const uploadingNow = active?.item_id === id && active.direction === "upload";

  return (
    <div className="file-detail">
      <div className="file-detail-head">
        <span className="section-title">文件详情</span>
        <Tip text="关闭">
          <button type="button" className="icon-btn" aria-label="关闭" onClick={props.onClose}>
            <X size={15} />
          </button>
        </Tip>
      </div>
      <button type="button" className="file-detail-thumb" aria-label="预览" onClick={() => props.onPreview(file)}>
        <Thumbnail
          cache={props.cache}
          id={id}
          updatedAt={file.updated_at}
          hasThumb={file.has_thumb}
          mime={file.mime}
          category={file.category}
          sensitive={file.sensitive}
          fit="contain"
          icon="lg"
        />
        <span className="file-detail-hover">
          <Eye size={14} /> 预览
        </span>
      </button>
      <Tip text="点击修改文件名">
        <input
          className="input file-name-input"
          value={name}
          aria-label="文件名"
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
            if (e.key === "Escape") setName(file.filename);
          }}
          onBlur={saveName}
        />
      </Tip>
      <div className="detail-chips">
        <Chip tone="brand">{categoryLabel(file.category)}</Chip>
        {file.sensitive && (
          <Chip tone="amber">
            <Lock size={11} /> 高敏感
          </Chip>
        )}
        {file.metadata_removed && (
          <Chip tone="green">
            <ShieldCheck size={11} /> 已去除位置信息
          </Chip>
        )}
        {file.uploading && props.syncOn && (
          <Chip tone={uploadingNow ? "blue" : "gray"}>{uploadingNow ? "上传中" : "仅在本机"}</Chip>
        )}
        {file.offline && (
          <Chip tone="teal">
            <HardDrive size={11} /> 离线可用
          </Chip>
        )}
      </div>
      <div className="detail-actions">
        <button type="button" className="btn btn-primary btn-sm" onClick={() => props.onPreview(file)}>
          <Eye size={14} /> 预览
        </button>
        <button type="button" className="btn btn-outline btn-sm" onClick={exportFile}>
          <Download size={14} /> 导出
        </button>
        <Tip text="删除">
          <button type="button" className="icon-btn" aria-label="删除" onClick={() => setDeleting(true)}>
            <Trash2 size={15} />
          </button>
        </Tip>
      </div>
      <table className="detail-table">
        <tbody>
          <tr>
            <th>类型</th>
            <td>{mimeLabel(file.mime, file.filename)}</td>
          </tr>
          <tr>
            <th>大小</th>
            <td>{formatSize(file.size)}</td>
          </tr>
          {file.width !== null && file.height !== null && (
            <tr>
              <th>尺寸</th>
              <td>
                {file.width} × {file.height}
              </td>
            </tr>
          )}
          {file.taken_at && (
            <tr>
              <th>拍摄时间</th>
              <td>{takenAtText(file.taken_at)}</td>
            </tr>
          )}
          <tr>
            <th>导入时间</th>
            <td>{localTimeText(file.imported_at)}</td>
          </tr>
          <tr>
            <th>同步</th>
            <td>{syncText(file, props.transfer, props.syncOn)}</td>
          </tr>
        </tbody>
      </table>
      <div className="field">
        <span className="field-label">分类</span>
        <div className="chip-row">
          {kFileCategories.map((c) => (
            <button
              key={c}
              type="button"
              className={"filter-chip" + (file.category === c ? " on" : "")}
              aria-pressed={file.category === c}
              onClick={() => c !== file.category && update({ category: c }, { category: c })}
            >
              {categoryLabel(c)}
            </button>
          ))}
        </div>
      </div>
      <label className="option-row">
        <span>
          <span className="option-title">
            {file.sensitive ? <EyeOff size={13} /> : <Eye size={13} />} 高敏感
          </span>
          <span className="field-note">缩略图模糊显示，打开前要验证</span>
        </span>
        <Switch
          checked={file.sensitive}
          label="高敏感"
          onCheckedChange={(v) => update({ sensitive: v }, { sensitive: v })}
        />
      </label>
      <label className="option-row">
        <span>
          <span className="option-title">离线可用</span>
          <span className="field-note">原文件常驻本机，不会被缓存清理</span>
        </span>
        <Switch checked={file.offline} label="离线可用" onCheckedChange={setOffline} />
      </label>
      <div className="field">
        <span className="field-label">标签</span>
        <TagInput
          value={file.tags.join(",")}
          onChange={(v) => {
            const tags = v ? v.split(",") : [];
            update({ tags }, { tags });
          }}
        />
      </div>
      <div className="field">
        <span className="field-label">备注</span>
        <textarea
          className="input"
          rows={3}
          value={notes}
          placeholder="比如证件的有效期、办理用途"
          onChange={(e) => setNotes(e.target.value)}
          onBlur={() => notes !== file.notes && update({ notes }, { notes })}
        />
      </div>
      <p className="detail-foot">文件分块加密保存，预览只在内存中解密，不写临时文件。</p>
      <ConfirmDialog
        open={deleting}
        onOpenChange={setDeleting}
        title={`删除「${file.filename}」？`}
        description="文件会移到回收站，之后可以恢复。"
        action="删除"
        destructive
        onConfirm={remove}
      />
    </div>
  );
}
