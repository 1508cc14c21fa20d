import { describe, expect, it } from "vitest";
import { pathPieces, wordPieces } from "../../src/lib/wordBreaks";

describe("wordPieces", () => {
  it.each([
    ["隐私文本与密码清单", ["隐私", "文本", "密码", "清单"]],
    ["证件、照片、文档", ["证件", "、", "照片", "、", "文档"]],
    ["复制后 60 秒自动清空剪贴板", ["60 秒"]],
    ["由内置 SSH Agent 提供", ["SSH Agent"]],
    ["用 Windows Hello 代替输入主密码", ["Windows Hello"]],
    ["没有过期或即将过期的 API Key。", ["API Key"]],
    ["；Kimi Code、GLM Coding Plan、OpenCode Go、DeepSeek 关联", ["Kimi Code", "GLM Coding Plan", "OpenCode Go"]],
    ["切换回来不用重新载入。", ["重新"]],
    ["文件保险箱", ["文件", "保险箱"]],
    ["由内置", ["由内置"]],
  ])("keeps the words of %s whole", (text, whole) => {
    const pieces = wordPieces(text, { withinRuns: true });
    expect(pieces.join("")).toBe(text);
    // Where the lines may break: after each piece.
    const breaks = new Set(pieces.map((_, i) => pieces.slice(0, i + 1).join("").length));
    for (const word of whole) {
      const at = text.indexOf(word);
      for (let i = at + 1; i < at + word.length; i++) expect(breaks.has(i), `${word} breaks after ${i - at}`).toBe(false);
    }
  });

  it("keeps a run between punctuation whole unless asked to cut it into words", () => {
    expect(wordPieces("复制后 30 秒自动清空剪贴板，明文不经过界面")).toEqual([
      "复制后 ",
      "30 秒",
      "自动清空剪贴板，",
      "明文不经过界面",
    ]);
    expect(wordPieces("证件、照片、文档")).toEqual(["证件、", "照片、", "文档"]);
    expect(wordPieces("隐私文本与密码清单", { withinRuns: true }).length).toBeGreaterThan(1);
    // Cut into words, each keeps the punctuation after it: no line starts with "、".
    expect(wordPieces("证件、照片、文档", { withinRuns: true })).toEqual(["证件、", "照片、", "文档"]);
  });

  it("gives the empty text no piece", () => {
    expect(wordPieces("")).toEqual([]);
  });
});

describe("pathPieces", () => {
  it("breaks after each separator only", () => {
    expect(pathPieces("/tmp/qm-a/exported.pdf")).toEqual(["/", "tmp/", "qm-a/", "exported.pdf"]);
    expect(pathPieces("exported.pdf")).toEqual(["exported.pdf"]);
  });
});
