// Escape closes only the innermost open layer. A dialog, a select's list or a menu that is open
// takes the press first (and marks it handled); a view closes itself on Escape only when none did.
export function isFreeEscape(e: { key: string; defaultPrevented: boolean }): boolean {
  return e.key === "Escape" && !e.defaultPrevented && !document.querySelector(".dialog");
}
