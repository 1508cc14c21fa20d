import { describe, expect, it } from "vitest";
import type { UpdateStatus } from "../../src/api/types";
import { noteBlocks, noteSpans, releaseDate } from "../../src/lib/releaseNotes";
import { updateOffered, updateStatusLine } from "../../src/lib/updateStatus";

describe("release notes", () => {
  it("reads bullets, headings and paragraphs", () => {
    const text = [
      "### New",
      "- faster sync",
      "  across devices",
      "* agent fixes",
      "",
      "A paragraph",
      "over two lines.",
      "",
      "## not a heading",
    ].join("\n");
    expect(noteBlocks(text)).toEqual([
      { kind: "heading", text: "New" },
      { kind: "list", items: ["faster sync across devices", "agent fixes"] },
      { kind: "paragraph", text: "A paragraph over two lines." },
      { kind: "paragraph", text: "## not a heading" },
    ]);
  });

  it("shows code, bold and the text of links", () => {
    expect(noteSpans("run `qm` **now**: [site](https://x.test) done")).toEqual([
      { kind: "text", text: "run " },
      { kind: "code", text: "qm" },
      { kind: "text", text: " " },
      { kind: "bold", text: "now" },
      { kind: "text", text: ": " },
      { kind: "text", text: "site" },
      { kind: "text", text: " done" },
    ]);
  });

  it("writes dates the Chinese way", () => {
    expect(releaseDate("2026-12-01")).toBe("2026 年 12 月 1 日");
    expect(releaseDate("soon")).toBe("soon");
  });
});

const kNow = Date.UTC(2026, 11, 16, 12, 0, 0);
const idle: UpdateStatus = {
  current: "1.0.0",
  disabled: null,
  install_blocked: null,
  phase: "idle",
  checked_at: null,
  available: null,
  downloaded: 0,
  total: null,
  error: null,
};
const newer = { version: "1.2.0", date: "2026-12-01", notes: [{ version: "1.2.0", date: "2026-12-01", notes: "- x" }] };

describe("the settings page's update line", () => {
  it.each<[string, Partial<UpdateStatus>, string, "blue" | "red" | null, boolean]>([
    ["never checked", {}, "还没有检查过更新", null, false],
    ["checked, nothing newer", { checked_at: kNow - 3 * 3600_000 }, "已是最新版本 · 3 小时前检查过", null, false],
    ["checking wins over an earlier error", { phase: "checking", error: "timeout" }, "正在检查更新…", null, false],
    ["a failed check", { error: "超时", checked_at: kNow }, "检查更新失败：超时", "red", false],
    ["a newer release", { available: newer, checked_at: kNow }, "有新版本 v1.2.0", "blue", true],
    ["a newer release after a failed install", { available: newer, error: "bad signature" }, "有新版本 v1.2.0", "blue", true],
    ["downloading", { available: newer, phase: "downloading" }, "正在下载 v1.2.0", "blue", true],
    ["installing", { available: newer, phase: "installing" }, "正在安装 v1.2.0", "blue", true],
    ["disabled, whatever else it says", { disabled: "这个版本没有配置更新源", available: newer }, "这个版本没有配置更新源", null, false],
  ])("%s", (_name, patch, text, tone, offered) => {
    const status = { ...idle, ...patch };
    expect(updateStatusLine(status, kNow)).toEqual({ text, tone });
    expect(updateOffered(status)).toBe(offered);
  });
});
