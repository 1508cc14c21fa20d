import { describe, expect, it } from "vitest";
import { fitScale, pdfFailureText, startScale, zoomIn, zoomOut } from "../../src/lib/pdfScale";

describe("PDF scale", () => {
  it.each([
    // view width, widest page, fit
    [660, 612, 1],
    [2000, 400, 3], // never above 300 %
    [100, 612, 0.25], // never below 25 %
    [0, 612, 1], // not laid out yet
  ])("fit of a %i px view over a %i px page", (view, page, fit) => expect(fitScale(view, page)).toBeCloseTo(fit));

  it.each([
    [2.4, 1.25], // a small document opens at no more than 125 %
    [0.77, 0.77], // a wide one at its fit
  ])("start at fit %f is %f", (fit, start) => expect(startScale(fit)).toBe(start));

  it.each([
    [0.77, 0.8, 0.67],
    [1, 1.25, 0.8],
    [1.005, 1.25, 0.8], // within 0.01 of a step counts as that step
    [4, 4, 3],
    [0.3, 0.5, 0.3],
  ])("from %f zooming in gives %f and out %f", (scale, up, down) => {
    expect(zoomIn(scale)).toBe(up);
    expect(zoomOut(scale)).toBe(down);
  });

  it.each([
    [{ name: "PasswordException", message: "No password given" }, "这个 PDF 有打开密码，应用内无法预览，请导出后用其他程序打开。"],
    [{ name: "InvalidPDFException", message: "Invalid PDF structure." }, "PDF 解析失败：Invalid PDF structure."],
    ["broken", "PDF 解析失败：broken"],
  ])("failure %o reads %s", (failure, text) => expect(pdfFailureText(failure)).toBe(text));
});
