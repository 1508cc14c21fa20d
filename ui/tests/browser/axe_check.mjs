// The accessibility engine (axe-core) over a view of the interface in the browser tests: its
// WCAG 2 A and AA rules at the window's minimum and default size, light and dark, and the
// critical and serious violations it finds, named by rule, view and element; with a dialog
// open, also any layer of the page drawn above it; the text's spacing between Chinese and
// Latin words and around Chinese punctuation (spacing_faults.mjs); and on every surface open
// over the page or a dialog, and on each popup these open, the controls a click does not reach
// (surface_reach.mjs).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { spacingFaults } from "./spacing_faults.mjs";
import { acrossSizesAndSchemes, settled, unreachedControls, unreachedPopups } from "./surface_reach.mjs";

const kAxe = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
// The engine's WCAG 2.0, 2.1 and 2.2 rules of levels A and AA.
const kTags = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22a", "wcag22aa"];
// Rules switched off, each with its reason: none.
const kRulesOff = {};
// The critical and serious violations of the view on the page, at both sizes and in both
// schemes, one line per rule and element with the sizes and schemes it shows in; `shot` keeps a
// screenshot of each, and the page ends light at the default size. A view that is an open
// dialog is checked alone: the page behind it had its own check. `frame` names the frame of a
// window that stands over the page by itself (the confirmation window), reached as a dialog is.
export async function violations(page, view, shot, { frame = null } = {}) {
  const found = new Map();
  await acrossSizesAndSchemes(page, async (where) => {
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
    lines.push(...(await page.evaluate(layersAboveSurfaces)));
    lines.push(...(await spacingFaults(page)).map((line) => `spacing of ${line}`));
    const name = (what) => `${what.replace(/[^\p{L}\p{N}]+/gu, "-")}-${where.replace(/×\d+ /, "-")}`;
    await shot(page, name(view));
    lines.push(...(await unreachedControls(page, { frame })).map((line) => `unreached ${line}`));
    const popupShot = (label) => shot(page, name(`${view} ${label}`));
    lines.push(...(await unreachedPopups(page, popupShot)).map((line) => `unreached ${line}`));
    for (const line of lines) found.set(line, [...(found.get(line) ?? []), where]);
  });
  return [...found].map(([line, where]) => `${view}: ${line} [${where.join(", ")}]`);
}

// With a dialog open, the page's own layers (elements with a z-index) must stay under its
// overlay: what the pointer hits at a layer's centre is the dialog, or the overlay where no
// dialog covers that point; anything else is drawn above them. Toasts stand above dialogs on
// purpose.
function layersAboveSurfaces() {
  const surfaces = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')];
  if (surfaces.length === 0) return [];
  const over = (x, y) => surfaces.some((s) => {
    const r = s.getBoundingClientRect();
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
  });
  const lines = [];
  // A modal dialog turns the page's pointer events off, and the pointer then passes through
  // what it would hit: for this check every element takes them again.
  const hits = document.createElement("style");
  hits.textContent = "* { pointer-events: auto !important; }";
  document.head.append(hits);
  for (const layer of document.body.querySelectorAll("*")) {
    if (surfaces.some((s) => s.contains(layer)) || layer.closest("[data-sonner-toaster], [data-radix-popper-content-wrapper], .dialog-overlay")) continue;
    if (getComputedStyle(layer).zIndex === "auto") continue;
    const box = layer.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
    const hit = document.elementFromPoint(x, y);
    if (!hit || hit.closest("[data-sonner-toaster]") || surfaces.some((s) => s.contains(hit))) continue;
    if (hit.closest(".dialog-overlay") && !over(x, y)) continue;
    lines.push(`layer above the open dialog: ${layer.tagName.toLowerCase()}.${[...layer.classList].join(".")}`);
  }
  hits.remove();
  return lines;
}

// Collects the violations of views one after the other (`check(view)`) and asserts at the end
// (`done()`) that there were none, so that one failure lists every view's.
export function checker(page, shot) {
  const all = [];
  return {
    check: async (view, options) => all.push(...(await violations(page, view, shot, options))),
    done: () => assert.deepEqual(all, [], `${all.length} violations:\n${all.join("\n")}`),
  };
}
