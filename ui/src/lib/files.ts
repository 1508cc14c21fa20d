// What the files page and the preview window show of stored files: type labels, progress and
// date texts, the category sections, the transfer line and the import dialog's defaults.
import type { ItemSummary, TransferStatus } from "../api/types";
import { formatSize } from "./format";

export const kFileCategories = ["id_document", "photo", "document", "other"] as const;
export type FileCategory = (typeof kFileCategories)[number];

// Categories shown as a thumbnail grid; the others are a list.
export function isGridCategory(category: string): boolean {
  return category === "id_document" || category === "photo";
}

const kKindLabels: Record<string, string> = {
  web_image: "图片",
  image: "图片",
  heic: "照片",
  pdf: "PDF",
  text: "文本",
  other: "其他",
};

export function kindLabel(kind: string): string {
  return kKindLabels[kind] ?? kKindLabels.other;
}

export function isImageKind(kind: string): boolean {
  return kind === "web_image" || kind === "image" || kind === "heic";
}

const kWord = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
const kExcel = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
const kPowerPoint = "application/vnd.openxmlformats-officedocument.presentationml.presentation";

const kMimeLabels: Record<string, string> = {
  "image/jpeg": "JPEG 图片",
  "image/png": "PNG 图片",
  "image/webp": "WebP 图片",
  "image/gif": "GIF 图片",
  "image/heic": "HEIC 照片",
  "image/heif": "HEIF 照片",
  "image/tiff": "TIFF 图片",
  "image/bmp": "BMP 图片",
  "image/svg+xml": "SVG 图片",
  "application/pdf": "PDF 文档",
  "text/plain": "文本",
  "text/markdown": "Markdown",
  "application/zip": "ZIP 压缩包",
  "application/msword": "Word 文档",
  [kWord]: "Word 文档",
  "application/vnd.ms-excel": "Excel 表格",
  [kExcel]: "Excel 表格",
  "application/vnd.ms-powerpoint": "PowerPoint 演示文稿",
  [kPowerPoint]: "PowerPoint 演示文稿",
};

// The upper-cased text after the name's last ".", unless that dot starts the name.
function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toUpperCase() : "";
}

export function mimeLabel(mime: string, name: string): string {
  const fixed = kMimeLabels[mime];
  if (fixed) return fixed;
  const ext = extensionOf(name);
  const family = mime.startsWith("image/")
    ? "图片"
    : mime.startsWith("video/")
      ? "视频"
      : mime.startsWith("audio/")
        ? "音频"
        : mime.startsWith("text/")
          ? "文本"
          : "文件";
  return ext ? `${ext} ${family}` : family;
}

const kProgressUnits = ["B", "KB", "MB", "GB", "TB"];

// "{done} / {total} {unit}" in the unit of the total's size text, done capped at total.
export function formatProgress(done: number, total: number): string {
  const unit = formatSize(total).split(" ")[1];
  const power = kProgressUnits.indexOf(unit);
  const scale = 1024 ** power;
  const shown = (n: number) => (power === 0 ? String(Math.round(n)) : (n / scale).toFixed(1));
  return `${shown(Math.min(done, total))} / ${shown(total)} ${unit}`;
}

const two = (n: number) => String(n).padStart(2, "0");

// A photo's own date text as "YYYY-MM-DD HH:MM" when it reads as one, else unchanged.
export function takenAtText(text: string): string {
  const m = /^(\d{4})[:-](\d{2})[:-](\d{2})[ T](\d{2}):(\d{2})/.exec(text);
  return m ? `${m[1]}-${m[2]}-${m[3]} ${m[4]}:${m[5]}` : text;
}

// Milliseconds in local time as "YYYY-MM-DD HH:MM".
export function localTimeText(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

// The file items of a list, newest first, that match the search in their title or a tag.
export function filesMatching(items: ItemSummary[], search: string): ItemSummary[] {
  const q = search.trim().toLowerCase();
  return items
    .filter((i) => i.type === "file" && i.file && !i.deleted)
    .filter((i) => !q || i.title.toLowerCase().includes(q) || i.tags.some((t) => t.toLowerCase().includes(q)))
    .sort((a, b) => b.updated_at - a.updated_at);
}

// The category a file is listed under; one outside the four is "other".
export function categoryOf(item: ItemSummary): FileCategory {
  const c = item.file?.category ?? "other";
  return (kFileCategories as readonly string[]).includes(c) ? (c as FileCategory) : "other";
}

export function countByCategory(files: ItemSummary[]): Record<FileCategory, number> {
  const counts = { id_document: 0, photo: 0, document: 0, other: 0 };
  for (const f of files) counts[categoryOf(f)]++;
  return counts;
}

export interface TransferLine {
  text: string;
  percent: number | null; // the bar of an active transfer
  showToggle: boolean; // "暂停" / "继续"
}

// The transfer bar's line, or null when the bar is hidden. Without sync nothing counts as
// pending.
export function transferLine(t: TransferStatus, syncOn: boolean): TransferLine | null {
  const pendingFiles = syncOn ? t.pending_files : 0;
  const pendingBytes = syncOn ? t.pending_bytes : 0;
  if (!t.active && pendingFiles === 0 && !t.error) return null;
  const active = t.active && !(t.active.direction === "upload" && t.paused) ? t.active : null;
  const showToggle = pendingFiles > 0;
  if (active) {
    const waiting = pendingFiles - (active.direction === "upload" && !t.paused ? 1 : 0);
    const verb = active.direction === "upload" ? "上传" : "下载";
    let text = `正在${verb} ${active.name} · ${formatProgress(active.done_bytes, active.total_bytes)}`;
    if (waiting > 0) text += ` · 还有 ${waiting} 个文件待上传`;
    const percent = active.total_bytes > 0 ? Math.round((active.done_bytes / active.total_bytes) * 100) : 0;
    return { text, percent, showToggle };
  }
  if (pendingFiles === 0) return { text: "", percent: null, showToggle };
  const rest = `还有 ${pendingFiles} 个文件待上传（${formatSize(pendingBytes)}）`;
  return { text: t.paused ? `上传已暂停 · ${rest}` : rest, percent: null, showToggle };
}

export interface ScanEntryLike {
  kind: string;
  default_category: string;
  too_large: boolean;
}

// Whether the import starts as sensitive: for identity documents, chosen or (automatic) all.
export function sensitiveByDefault(category: string | null, entries: ScanEntryLike[]): boolean {
  if (category !== null) return category === "id_document";
  const importable = entries.filter((e) => !e.too_large);
  return importable.length > 0 && importable.every((e) => e.default_category === "id_document");
}

// "{name without extension}-水印.jpg" for the watermarked copy.
export function watermarkName(filename: string): string {
  const dot = filename.lastIndexOf(".");
  return `${dot > 0 ? filename.slice(0, dot) : filename}-水印.jpg`;
}
