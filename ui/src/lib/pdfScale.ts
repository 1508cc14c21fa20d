// The PDF view's scale rules and failure texts, without the rendering library.

export const kZoomSteps = [0.5, 0.67, 0.8, 1, 1.25, 1.5, 2, 3, 4];

// The scale at which the widest page fills the view less its margins, within 25 % and 300 %.
export function fitScale(viewWidth: number, widestPage: number): number {
  if (!(widestPage > 0) || !(viewWidth > 0)) return 1;
  return Math.min(3, Math.max(0.25, (viewWidth - 48) / widestPage));
}

// A document opens at the fit scale, but a small one no larger than 125 %.
export function startScale(fit: number): number {
  return Math.min(fit, 1.25);
}

export function zoomIn(scale: number): number {
  return kZoomSteps.find((step) => step > scale + 0.01) ?? scale;
}

export function zoomOut(scale: number): number {
  return [...kZoomSteps].reverse().find((step) => step < scale - 0.01) ?? scale;
}

// What the view says when a document does not open: a password of its own, or the reason.
export function pdfFailureText(failure: unknown): string {
  const named = failure as { name?: unknown; message?: unknown } | null;
  if (named && named.name === "PasswordException")
    return "这个 PDF 有打开密码，应用内无法预览，请导出后用其他程序打开。";
  const message = named && typeof named.message === "string" ? named.message : String(failure);
  return `PDF 解析失败：${message}`;
}
