// The preview window's decisions without React: the file id of its address, how a file is
// shown, the download's progress line, the text cap, and the watermark's drawing.
import type { FileDownloadProgress, FileView } from "../api/types";
import { formatProgress } from "./files";

// The "id" of "#/preview?id=…", or null.
export function previewIdOf(hash: string): string | null {
  const q = hash.indexOf("?");
  if (!hash.startsWith("#/preview") || q < 0) return null;
  const id = new URLSearchParams(hash.slice(q + 1)).get("id");
  return id && id.trim() !== "" ? id : null;
}

export interface ShownAs {
  image: boolean;
  type: string; // the image's MIME type
  text: boolean;
  pdf: boolean;
}

// Web images as they are; other images and HEIC photos through their JPEG preview; text as text;
// PDF documents through the PDF view.
export function shownAs(view: Pick<FileView, "kind" | "mime" | "has_preview">): ShownAs {
  const none = { image: false, type: "", text: false, pdf: false };
  if (view.kind === "web_image") return { ...none, image: true, type: view.mime };
  if ((view.kind === "image" || view.kind === "heic") && view.has_preview)
    return { ...none, image: true, type: "image/jpeg" };
  return { ...none, text: view.kind === "text", pdf: view.kind === "pdf" };
}

// What the window says while its file's content is fetched from the account server: the line and
// the bar's share, or null when no download with a known total is under way for it (then the
// content is being decrypted).
export function downloadShown(
  progress: FileDownloadProgress | null,
): { text: string; share: number } | null {
  if (!progress || !(progress.total > 0)) return null;
  const share = Math.min(Math.max(progress.done / progress.total, 0), 1);
  return { text: `正在下载原文件 ${formatProgress(progress.done, progress.total)}`, share };
}

export const kTextCap = 1_000_000;

// The bytes as UTF-8 text, cut after the first `cap` characters (code points, so a character
// outside the basic plane is never split).
export function textShown(bytes: Uint8Array, cap: number = kTextCap): { text: string; cut: boolean } {
  const text = new TextDecoder("utf-8").decode(bytes);
  if (text.length <= cap) return { text, cut: false };
  let at = 0;
  for (let chars = 0; at < text.length && chars < cap; chars++) {
    const unit = text.charCodeAt(at);
    at += unit >= 0xd800 && unit <= 0xdbff && at + 1 < text.length ? 2 : 1;
  }
  return at >= text.length ? { text, cut: false } : { text: text.slice(0, at), cut: true };
}

export interface WatermarkStyle {
  text: string;
  opacity: number; // 0..1
  size: number; // a share of the shorter side
}

// The drawing surface the watermark needs (a 2D canvas context has it).
export type WatermarkSurface = Pick<
  CanvasRenderingContext2D,
  | "save" | "restore" | "translate" | "rotate" | "font" | "textAlign" | "textBaseline" | "lineJoin"
  | "lineWidth" | "strokeStyle" | "fillStyle" | "measureText" | "strokeText" | "fillText"
>;

export function watermarkFontSize(size: number, w: number, h: number): number {
  return Math.max(8, size * Math.min(w, h));
}

// Rows of the text across a w × h surface, turned by −30° about its centre.
export function drawWatermark(ctx: WatermarkSurface, w: number, h: number, style: WatermarkStyle) {
  const text = style.text.trim();
  if (!text) return;
  const f = watermarkFontSize(style.size, w, h);
  ctx.save();
  ctx.translate(w / 2, h / 2);
  ctx.rotate((-30 * Math.PI) / 180);
  ctx.font = `600 ${f}px "Geist Variable", "PingFang SC", "Microsoft YaHei", sans-serif`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.lineJoin = "round";
  ctx.lineWidth = Math.max(1, f / 12);
  ctx.strokeStyle = `rgba(255, 255, 255, ${0.75 * style.opacity})`;
  ctx.fillStyle = `rgba(72, 72, 72, ${style.opacity})`;
  const stepX = ctx.measureText(text).width + 2.5 * f;
  const stepY = 3.6 * f;
  const r = Math.hypot(w, h) / 2 + stepX;
  let row = 0;
  for (let y = -r; y <= r; y += stepY, row++) {
    const shift = row % 2 === 1 ? stepX / 2 : 0;
    for (let x = -r + shift; x <= r; x += stepX) {
      ctx.strokeText(text, x, y);
      ctx.fillText(text, x, y);
    }
  }
  ctx.restore();
}
