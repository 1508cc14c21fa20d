// What the pointer reaches on the surfaces that stand over an overlay or the page (dialogs, the
// search palette, menus, lists, date fields, tips, and a window such as the confirmation window
// when a test names it): the centre of each of their buttons, options and fields must be what a
// click there hits, the control itself or a part of it. Every such surface of the browser tests
// goes through this check: the accessibility engine's views with what they have open
// (axe_check.mjs), the menus of every list, and the palette's results.
import assert from "node:assert/strict";

export const kSizes = [
  [960, 600],
  [1180, 760],
];

// Runs `step(where)` at both sizes, light and dark, and ends light at the default size; `where`
// names the size and the scheme.
export async function acrossSizesAndSchemes(page, step) {
  try {
    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const [width, height] of kSizes) {
        await page.setViewportSize({ width, height });
        await step(`${width}×${height} ${scheme}`);
      }
    }
  } finally {
    await page.emulateMedia({ colorScheme: "light" });
    await page.setViewportSize({ width: 1180, height: 760 });
  }
}

// Waits until the page has drawn its last change and its transitions have ended (a spinner's
// endless turn aside), so that what is read is the page at rest.
export async function settled(page) {
  await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const finite = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(finite.map((a) => a.finished.catch(() => {})));
  });
}

// The controls of the open surfaces that a click at their centre does not reach, one line each.
// `frame` is a selector of a window's own surface (the confirmation window's frame), checked
// as the surfaces that open over it are.
export async function unreachedControls(page, { frame = null } = {}) {
  await settled(page);
  return page.evaluate(unreachedInPage, frame);
}

// In the page: the open popups (menus, lists, date fields, tips), or where none is open the
// dialogs and the window's frame, each that takes the pointer (a dialog under a modal menu does
// not, until the menu closes); in each every control brought into view as a user would scroll
// to it. The scroll positions are put back afterwards.
function unreachedInPage(frame) {
  const kDialogs = ['[role="dialog"]', '[role="alertdialog"]', ...(frame ? [frame] : [])].join(", ");
  const kControls = [
    "button",
    "a[href]",
    'input:not([type="hidden"])',
    "textarea",
    "select",
    '[contenteditable="true"]',
    '[role="button"]',
    '[role="option"]',
    '[role^="menuitem"]',
    '[role="checkbox"]',
    '[role="switch"]',
    '[role="radio"]',
    '[role="combobox"]',
    '[role="slider"]',
    '[role="tab"]',
  ].join(", ");
  const shown = (el) => {
    if (el.closest('[aria-hidden="true"]')) return false;
    const style = getComputedStyle(el);
    if (style.visibility === "hidden" || Number(style.opacity) === 0) return false;
    const box = el.getBoundingClientRect();
    return box.width > 1 && box.height > 1;
  };
  const name = (el) =>
    `${el.tagName.toLowerCase()}${el.classList.length ? "." + [...el.classList].join(".") : ""} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 40)}"`;
  // While a popup is open, the surfaces it opened over are left to their own check (a date
  // field's calendar lies over the dialog's fields).
  // The popups are what Radix places beside their triggers (menus, lists, calendars, tips).
  const popups = [...document.querySelectorAll("[data-radix-popper-content-wrapper] > *")].filter(shown);
  const open = popups.length > 0 ? popups : [...document.querySelectorAll(kDialogs)].filter(shown);
  const surfaces = open.filter((s) => !open.some((o) => o !== s && o.contains(s)) && getComputedStyle(s).pointerEvents !== "none");
  const positions = [document.scrollingElement, ...document.querySelectorAll("*")].map((el) => [el, el.scrollTop, el.scrollLeft]);
  const lines = [];
  for (const surface of surfaces) {
    const controls = [surface, ...surface.querySelectorAll(kControls)].filter(shown);
    for (const control of controls) {
      if (control !== surface) control.scrollIntoView({ block: "center", inline: "nearest" });
      const r = control.getBoundingClientRect();
      const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
      const what = control === surface ? `${name(surface)} itself` : `${name(surface)}: ${name(control)}`;
      if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) {
        lines.push(`${what}: its centre ${Math.round(x)},${Math.round(y)} is outside the ${innerWidth}×${innerHeight} window`);
        continue;
      }
      const hit = document.elementFromPoint(x, y);
      if (!hit || !control.contains(hit)) lines.push(`${what}: its centre reaches ${hit ? name(hit) : "nothing"}`);
    }
  }
  for (const [el, top, left] of positions) {
    el.scrollTop = top;
    el.scrollLeft = left;
  }
  return lines;
}

// The triggers of the popups (menus, selects, date fields and tips) inside the open dialogs, or
// on the page when none is open, one of each kind and name (a list's rows repeat theirs), marked
// for the locators below.
function markPopupTriggers() {
  const dialogs = [...document.querySelectorAll('[role="dialog"], [role="alertdialog"]')].filter((d) => !d.closest("[data-radix-popper-content-wrapper]"));
  const scopes = dialogs.length > 0 ? dialogs : [document.body];
  const kinds = [
    ["menu", '[aria-haspopup="menu"]'],
    ["select", 'button[role="combobox"]'],
    // A date field's calendar, or any other popover.
    ["popover", '[aria-haspopup="dialog"]'],
    // A tooltip's trigger: Radix marks its state, and none of the popups' own attributes.
    ["tip", '[data-state="closed"]:not([aria-expanded]):not([aria-haspopup]):not([role="checkbox"]):not([role="switch"])'],
  ];
  const seen = new Set();
  const marked = [];
  // Each trigger is tried where a user would scroll to it; the scroll positions are put back.
  const positions = [document.scrollingElement, ...document.querySelectorAll("*")].map((el) => [el, el.scrollTop, el.scrollLeft]);
  for (const scope of scopes)
    for (const [kind, selector] of kinds)
      for (const el of scope.querySelectorAll(selector)) {
        if (el.disabled || el.closest('[aria-hidden="true"]') || el.getClientRects().length === 0) continue;
        el.scrollIntoView({ block: "center", inline: "nearest" });
        const box = el.getBoundingClientRect();
        if (box.width === 0 || box.height === 0) continue;
        // A trigger that another part covers opens nothing under the pointer (a row's copy button
        // over its order mark); a control among them is the surface's own finding.
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        if (hit && !el.contains(hit)) continue;
        const label = `${kind} ${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 40)}`;
        if (seen.has(label)) continue;
        seen.add(label);
        el.setAttribute("data-reach-trigger", String(marked.length));
        marked.push([kind, label]);
      }
  for (const [el, top, left] of positions) {
    el.scrollTop = top;
    el.scrollLeft = left;
  }
  return marked;
}

// Opens each popup of the open dialogs (or of the page) and lists what of it the pointer does not
// reach; each popup closes again and leaves the dialog as it was. `shot(name)`, when given, keeps
// a screenshot of each menu, list and calendar while it is open.
export async function unreachedPopups(page, shot = null) {
  const triggers = await page.evaluate(markPopupTriggers);
  if (triggers.length === 0) return [];
  await page.evaluate(() => document.activeElement?.setAttribute("data-reach-focus", ""));
  const lines = [];
  try {
    for (const [index, [kind, label]] of triggers.entries()) {
      const trigger = page.locator(`[data-reach-trigger="${index}"]`);
      if (kind === "tip") {
        await trigger.hover();
        await page.locator('[role="tooltip"]').first().waitFor({ state: "attached" });
      } else {
        await trigger.click();
        await page.locator(`[data-reach-trigger="${index}"][aria-expanded="true"]`).waitFor();
      }
      lines.push(...(await unreachedControls(page)).map((line) => `${label} → ${line}`));
      if (shot && kind !== "tip") await shot(label);
      if (kind === "tip") {
        // A tip stays while the pointer is on its way to it: the moves after leaving its
        // trigger tell it the pointer has gone elsewhere.
        await page.mouse.move(0, 0, { steps: 4 });
        await page.locator('[role="tooltip"]').waitFor({ state: "detached" });
      } else {
        // Closed by Escape, the popup hands the focus back in the page's next task once it is gone.
        await page.keyboard.press("Escape");
        await page.locator(`[data-reach-trigger="${index}"][aria-expanded="false"]`).waitFor();
        await page.waitForFunction(() => !document.querySelector("[data-radix-popper-content-wrapper]"));
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve)));
      }
    }
  } finally {
    // The focus a popup's Escape gave back is the keyboard's, which opens the trigger's own tip:
    // the focus goes back where it was before, as a pointer would have left it.
    await page.evaluate(() => {
      const before = document.querySelector("[data-reach-focus]");
      if (before) before.focus({ focusVisible: false });
      else document.activeElement?.blur();
      for (const el of document.querySelectorAll("[data-reach-trigger], [data-reach-focus]"))
        for (const mark of ["data-reach-trigger", "data-reach-focus"]) el.removeAttribute(mark);
    });
    await page.locator('[role="tooltip"]').waitFor({ state: "detached" });
  }
  return lines;
}

// Asserts that nothing in `lines` (from the checks above) was found; `where` names the surface.
export function assertReached(lines, where) {
  assert.deepEqual(lines, [], `${where}: ${lines.length} controls out of the pointer's reach:\n${lines.join("\n")}`);
}
