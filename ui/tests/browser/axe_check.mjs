// The accessibility engine (axe-core) over a view of the interface in the browser tests: its
// WCAG 2 A and AA rules at the window's minimum and default size, light and dark, and the
// critical and serious violations it finds, named by rule, view and element; with a dialog
// open, also any layer of the page drawn above it.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const kAxe = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
// The engine's WCAG 2.0, 2.1 and 2.2 rules of levels A and AA.
const kTags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa"];
// Rules switched off, each with its reason: none.
const kRulesOff = {};
const kSizes = [
  [960, 600],
  [1180, 760],
];

// The critical and serious violations of the view on the page, at both sizes and in both
// schemes, one line per rule and element with the sizes and schemes it shows in; `shot` keeps a
// screenshot of each, and the page ends light at the default size. A view that is an open
// dialog is checked alone: the page behind it had its own check.
export async function violations(page, view, shot) {
  const found = new Map();
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const [width, height] of kSizes) {
      await page.setViewportSize({ width, height });
      await settled(page);
      if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: kAxe });
      const lines = await page.evaluate(
        async ([tags, rules]) => {
          const dialog = document.querySelector('[role="dialog"], [role="alertdialog"]');
          const result = await window.axe.run(dialog ?? document, { runOnly: { type: "tag", values: tags }, rules, resultTypes: ["violations"] });
          return result.violations
            .filter((v) => v.impact === "critical" || v.impact === "serious")
            .flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}) ${n.target.join(" > ")}: ${n.failureSummary.split("\n").slice(1).join(" ").trim()}`));
        },
        [kTags, kRulesOff],
      );
      lines.push(...(await page.evaluate(layersAboveDialog)));
      for (const line of lines) found.set(line, [...(found.get(line) ?? []), `${width}×${height} ${scheme}`]);
      await shot(page, `${view.replace(/[^\w]+/g, "-")}-${width}-${scheme}`);
    }
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.setViewportSize({ width: 1180, height: 760 });
  return [...found].map(([line, where]) => `${view}: ${line} [${where.join(", ")}]`);
}

// With a dialog open, the page's own layers (elements with a z-index) must stay under its
// overlay: one hit at its centre by the pointer instead of the overlay or the dialog is drawn
// above them. Toasts stand above dialogs on purpose.
function layersAboveDialog() {
  const dialog = document.querySelector('[role="dialog"], [role="alertdialog"]');
  if (!dialog) return [];
  const lines = [];
  // A modal dialog turns the page's pointer events off, and the pointer then passes through
  // what it would hit: for this check every element takes them again.
  const hits = document.createElement("style");
  hits.textContent = "* { pointer-events: auto !important; }";
  document.head.append(hits);
  for (const layer of document.body.querySelectorAll("*")) {
    if (dialog.contains(layer) || layer.closest("[data-sonner-toaster], .dialog-overlay")) continue;
    if (getComputedStyle(layer).zIndex === "auto") continue;
    const box = layer.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (hit && !dialog.contains(hit) && !hit.closest(".dialog-overlay, [data-sonner-toaster]"))
      lines.push(`layer above the open dialog: ${layer.tagName.toLowerCase()}.${[...layer.classList].join(".")}`);
  }
  hits.remove();
  return lines;
}

// Waits until the page has drawn its last change and its transitions have ended (a spinner's
// endless turn aside), so that colours are read as they rest.
async function settled(page) {
  await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const finite = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(finite.map((a) => a.finished.catch(() => {})));
  });
}

// Collects the violations of views one after the other (`check(view)`) and asserts at the end
// (`done()`) that there were none, so that one failure lists every view's.
export function checker(page, shot) {
  const all = [];
  return {
    check: async (view) => all.push(...(await violations(page, view, shot))),
    done: () => assert.deepEqual(all, [], `${all.length} violations:\n${all.join("\n")}`),
  };
}
