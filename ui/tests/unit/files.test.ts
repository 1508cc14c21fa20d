import { describe, expect, it } from "vitest";
import type { ItemSummary, TransferStatus } from "../../src/api/types";
import {
  filesMatching, formatProgress, mimeLabel, sensitiveByDefault, takenAtText, transferLine, watermarkName,
} from "../../src/lib/files";
import { downloadShown, previewIdOf, shownAs, textShown } from "../../src/lib/preview";

describe("mimeLabel", () => {
  it.each([
    ["image/jpeg", "a.jpg", "JPEG 图片"],
    ["application/vnd.openxmlformats-officedocument.wordprocessingml.document", "a.docx", "Word 文档"],
    ["image/x-icon", "favicon.ico", "ICO 图片"],
    ["video/mp4", "clip", "视频"],
    ["audio/ogg", ".hidden", "音频"],
    ["text/csv", "t.csv", "CSV 文本"],
    ["application/octet-stream", "disk.img", "IMG 文件"],
    ["", "README", "文件"],
  ])("%s %s", (mime, name, label) => expect(mimeLabel(mime, name)).toBe(label));
});

describe("formatProgress", () => {
  it.each([
    [0, 1023, "0 / 1023 B"],
    [512, 1536, "0.5 / 1.5 KB"],
    [5 * 1048576, 3 * 1048576, "3.0 / 3.0 MB"],
    [1048576, 200 * 1048576, "1.0 / 200.0 MB"],
  ])("%d of %d", (done, total, text) => expect(formatProgress(done, total)).toBe(text));
});

describe("takenAtText", () => {
  it.each([
    ["2024:05:06 07:08:09", "2024-05-06 07:08"],
    ["2024-05-06T07:08", "2024-05-06 07:08"],
    ["yesterday", "yesterday"],
  ])("%s", (text, shown) => expect(takenAtText(text)).toBe(shown));
});

const file = (id: string, title: string, tags: string[], updated: number, type = "file"): ItemSummary => ({
  id, type, title, subtitle: "", provider: null, expires_at: null, tags, group_id: null, updated_at: updated,
  deleted: false,
  file: { mime: "image/png", size: 1, category: "photo", sensitive: false, width: null, height: null, has_thumb: true, has_preview: false },
});

describe("filesMatching", () => {
  it("keeps files whose title or a tag holds the text, newest first", () => {
    const items = [file("a", "Passport.jpg", [], 1), file("b", "cat.png", ["Travel"], 3), file("c", "note", [], 2, "note")];
    expect(filesMatching(items, "").map((f) => f.id)).toEqual(["b", "a"]);
    expect(filesMatching(items, "pass").map((f) => f.id)).toEqual(["a"]);
    expect(filesMatching(items, "travel").map((f) => f.id)).toEqual(["b"]);
  });
});

describe("sensitiveByDefault", () => {
  const id = { kind: "image", default_category: "id_document", too_large: false };
  const photo = { kind: "image", default_category: "photo", too_large: false };
  it.each([
    ["identity documents only", null, [id, id], true],
    ["a photo among them", null, [id, photo], false],
    ["too large ones do not count", null, [id, { ...photo, too_large: true }], true],
    ["chosen identity document", "id_document", [photo], true],
    ["chosen photo", "photo", [id], false],
    ["nothing importable", null, [], false],
  ])("%s", (_name, category, entries, sensitive) =>
    expect(sensitiveByDefault(category as string | null, entries)).toBe(sensitive));
});

describe("transferLine", () => {
  const idle: TransferStatus = { paused: false, active: null, pending_files: 0, pending_bytes: 0, error: null };
  const upload = { item_id: "x", name: "a.jpg", direction: "upload" as const, done_bytes: 512, total_bytes: 1024 };
  it.each([
    ["idle", idle, true, null],
    ["without sync nothing is pending", { ...idle, pending_files: 3, pending_bytes: 2048 }, false, null],
    ["pending", { ...idle, pending_files: 3, pending_bytes: 2048 }, true, "还有 3 个文件待上传（2.0 KB）"],
    ["paused", { ...idle, paused: true, pending_files: 1, pending_bytes: 10 }, true, "上传已暂停 · 还有 1 个文件待上传（10 B）"],
    ["uploading", { ...idle, active: upload, pending_files: 2 }, true, "正在上传 a.jpg · 0.5 / 1.0 KB · 还有 1 个文件待上传"],
    ["an upload while paused shows the pause", { ...idle, paused: true, active: upload, pending_files: 1, pending_bytes: 1 }, true, "上传已暂停 · 还有 1 个文件待上传（1 B）"],
  ])("%s", (_name, status, syncOn, text) => expect(transferLine(status, syncOn)?.text ?? null).toBe(text));
});

describe("preview", () => {
  it.each([
    ["#/preview?id=abc", "abc"],
    ["#/preview", null],
    ["#/preview?id=", null],
    ["#/main?id=abc", null],
  ])("id of %s", (hash, id) => expect(previewIdOf(hash)).toBe(id));

  it.each([
    ["web image as its type", { kind: "web_image", mime: "image/webp", has_preview: false }, { image: true, type: "image/webp" }],
    ["TIFF through its preview", { kind: "image", mime: "image/tiff", has_preview: true }, { image: true, type: "image/jpeg" }],
    ["HEIC without preview is not shown", { kind: "heic", mime: "image/heic", has_preview: false }, {}],
    ["text", { kind: "text", mime: "text/plain", has_preview: false }, { text: true }],
    ["PDF", { kind: "pdf", mime: "application/pdf", has_preview: false }, { pdf: true }],
    ["other", { kind: "other", mime: "application/zip", has_preview: false }, {}],
  ])("%s", (_name, view, as) =>
    expect(shownAs(view)).toEqual({ image: false, type: "", text: false, pdf: false, ...as }),
  );

  it.each([
    ["no download", null, null],
    ["an unknown total", { item_id: "f", done: 0, total: 0 }, null],
    ["under way", { item_id: "f", done: 2 * 1024 * 1024, total: 8 * 1024 * 1024 }, { text: "正在下载原文件 2.0 / 8.0 MB", share: 0.25 }],
    ["done, being decrypted", { item_id: "f", done: 1536, total: 1536 }, { text: "正在下载原文件 1.5 / 1.5 KB", share: 1 }],
    ["an estimate past the total", { item_id: "f", done: 700, total: 600 }, { text: "正在下载原文件 600 / 600 B", share: 1 }],
  ])("download line: %s", (_name, progress, shown) => expect(downloadShown(progress)).toEqual(shown));

  it.each([
    ["within the cap", "你好", 3, { text: "你好", cut: false }],
    ["cut by characters, not bytes", "你好吗呀", 3, { text: "你好吗", cut: true }],
    ["a character beyond the basic plane stays whole", "a😀b😀c", 3, { text: "a😀b", cut: true }],
    ["exactly the cap in characters, more in code units", "😀😀😀", 3, { text: "😀😀😀", cut: false }],
  ])("text %s", (_name, text, cap, shown) => expect(textShown(new TextEncoder().encode(text), cap)).toEqual(shown));

  it("shows a million characters at most", () => {
    const long = textShown(new TextEncoder().encode("字".repeat(1_000_001)));
    expect(long.cut).toBe(true);
    expect(long.text.length).toBe(1_000_000);
  });

  it("names the watermarked copy after the file", () => {
    expect(watermarkName("身份证.heic")).toBe("身份证-水印.jpg");
    expect(watermarkName(".hidden")).toBe(".hidden-水印.jpg");
  });
});
