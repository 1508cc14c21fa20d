// The forms of the design system in a real browser against the program's back end: a refused
// save's error sits beside its field and goes once the field changes, the field comes into view
// with the focus inside a dialog that scrolls, a select's choice that reveals a field moves the
// focus into it, Escape closes only the innermost open layer, and a click beside a dialog whose
// fields or picks were changed keeps it open with them.
// Usage: node --test tests/browser/forms.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser tests)
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, it } from "node:test";
import { browserSuite, choose, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

// Polls until the condition holds, failing with what was awaited after a generous deadline.
async function until(condition, what = "the condition") {
  const deadline = Date.now() + 30_000;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`still waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const isFocused = (locator) => locator.evaluate((el) => el === document.activeElement);

// The select's list once it is open and holds the focus.
async function openedList(page) {
  const list = page.getByRole("listbox");
  await list.waitFor();
  await until(() => list.evaluate((el) => el.contains(document.activeElement)), "the focus in the list");
  return list;
}

// Whether the element lies wholly inside the visible part of its dialog, above the dialog's
// footer that stays at its foot.
const inDialogView = (locator) =>
  locator.evaluate((el) => {
    const dialog = el.closest(".dialog");
    const box = el.getBoundingClientRect();
    const frame = dialog.getBoundingClientRect();
    const footer = dialog.querySelector(".dialog-footer")?.getBoundingClientRect();
    const bottom = footer ? Math.min(frame.bottom, footer.top) : frame.bottom;
    return box.top >= frame.top && box.bottom <= bottom + 0.5;
  });

async function openPage(open, name) {
  const page = await open();
  await page.getByRole("button", { name }).first().click();
  return page;
}

describe("Forms", () => {
  it("shows a refused field's error beside it and drops it once the field changes", async () => {
    const { open } = await unlockedSession();
    const page = await openPage(open, /^API Keys/);
    await page.getByRole("button", { name: "新建 API Key" }).first().click();

    await page.getByRole("button", { name: "添加", exact: true }).click();
    const nameField = page.locator(".field").filter({ has: page.locator("#field-name") });
    await nameField.locator(".field-error", { hasText: "名称不能为空" }).waitFor();
    await until(() => isFocused(page.locator("#field-name")), "the focus on the name");
    await shot(page, "forms-api-key-refused");

    await page.locator("#field-name").pressSequentially("o");
    await nameField.locator(".field-error").waitFor({ state: "detached" });
    // The next refusal is the key's, beside the key.
    await page.getByRole("button", { name: "添加", exact: true }).click();
    const keyField = page.locator(".field").filter({ has: page.locator("#field-key") });
    await keyField.locator(".field-error", { hasText: "Key 不能为空" }).waitFor();
    await until(() => isFocused(page.locator("#field-key")), "the focus on the key");
    await expectEventually(() => page.locator(".field-error").count(), 1, "one error at a time");
  });

  it("brings a refused field of a scrolling dialog into view with the focus", async () => {
    const { host, open } = await unlockedSession();
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "seed", url: "git@example.com:team/seed.git" } });
    const page = await openPage(open, /^仓库/);
    await page.setViewportSize({ width: 960, height: 600 });
    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "添加仓库" }).click();
    const editor = page.getByRole("dialog", { name: "添加仓库" });
    await editor.getByLabel("远程地址").fill("git@example.com:team/widget.git");

    // "新建分组…" moves the focus into the new group's name.
    await choose(editor.locator(".group-select .select"), "新建分组…");
    const newGroup = editor.getByPlaceholder("新分组名称，如 work");
    await until(() => isFocused(newGroup), "the focus on the new group's name");

    // Scrolled to the foot, the refusal brings the empty name back into view with its error.
    await editor.evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await until(async () => !(await inDialogView(newGroup)), "the name scrolled out of view");
    await editor.getByRole("button", { name: "添加", exact: true }).click();
    const error = editor.locator(".field-error", { hasText: "请填写新分组的名称" });
    await error.waitFor();
    await until(() => isFocused(newGroup), "the focus back on the new group's name");
    await until(async () => (await inDialogView(newGroup)) && (await inDialogView(error)), "the name and its error in view");
    await shot(page, "forms-repo-refused-960");

    await newGroup.fill("Tools");
    await error.waitFor({ state: "detached" });
    await page.setViewportSize({ width: 1180, height: 760 });
  });

  it("moves the focus into the field a provider choice reveals, and Escape closes only the open list", async () => {
    const { open } = await unlockedSession();
    const page = await openPage(open, /^API Keys/);
    await page.getByRole("button", { name: "新建 API Key" }).first().click();

    await choose(page.locator("#field-provider"), "其他…");
    await until(() => isFocused(page.getByLabel("服务商名称")), "the focus on the provider's name");

    // On the page, Escape in an open list closes the list and leaves the form.
    await page.locator("#field-provider").click();
    const list = await openedList(page);
    await page.keyboard.press("Escape");
    await list.waitFor({ state: "hidden" });
    await page.locator(".item-editor").waitFor();
    await expectEventually(() => page.locator(".item-editor").count(), 1);
  });

  it("closes a select's list inside a dialog without the dialog", async () => {
    const { host, open } = await unlockedSession();
    await host.invoke("create_item", { itemType: "git_repo", data: { name: "seed", url: "git@example.com:team/seed.git" } });
    const page = await openPage(open, /^仓库/);
    await page.getByRole("button", { name: "添加", exact: true }).click();
    await page.getByRole("menuitem", { name: "添加仓库" }).click();
    const editor = page.getByRole("dialog", { name: "添加仓库" });
    await editor.waitFor();

    await editor.locator(".group-select .select").click();
    const list = await openedList(page);
    await page.keyboard.press("Escape");
    await list.waitFor({ state: "hidden" });
    await until(() => isFocused(editor.locator(".group-select .select")), "the focus back on the select");
    await expectEventually(() => editor.count(), 1, "the dialog stays open");

    // The next Escape is the dialog's.
    await page.keyboard.press("Escape");
    await editor.waitFor({ state: "hidden" });
  });

  // An Escape pressed the moment a list or calendar opens, before the page has drawn it: its
  // layer has not yet learnt that it lies above the dialog or the editor, which took that press
  // and closed with it (now and then on a busy machine, always here). A select opens on Enter,
  // the calendar on a click.
  const escapeAsItOpens = (trigger, opens) =>
    trigger.evaluate(async (el, opens) => {
      const layer = '[role="listbox"], .calendar';
      el.focus();
      if (opens === "click") el.click();
      else el.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
      // It is mounted by the time the queued work of that press has run.
      for (let i = 0; i < 20 && !document.querySelector(layer); i++) await Promise.resolve();
      if (!document.querySelector(layer)) throw new Error("nothing opened");
      document.activeElement.dispatchEvent(
        new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }),
      );
    }, opens);

  for (const where of [
    {
      name: "a dialog",
      open: async (host, open) => {
        await host.invoke("create_item", { itemType: "git_repo", data: { name: "seed", url: "git@example.com:team/seed.git" } });
        const page = await openPage(open, /^仓库/);
        await page.getByRole("button", { name: "添加", exact: true }).click();
        await page.getByRole("menuitem", { name: "添加仓库" }).click();
        const layer = page.getByRole("dialog", { name: "添加仓库" });
        return { page, layer, trigger: layer.locator(".group-select .select") };
      },
    },
    {
      name: "a dialog's calendar",
      opens: "click",
      open: async (_host, open) => {
        const page = await openPage(open, /^AI 余量/);
        await page.getByRole("button", { name: "添加订阅" }).first().click();
        const layer = page.getByRole("dialog", { name: "添加订阅" });
        return { page, layer, trigger: layer.locator("#quota-renew") };
      },
    },
    {
      name: "an item editor",
      open: async (_host, open) => {
        const page = await openPage(open, /^API Keys/);
        await page.getByRole("button", { name: "新建 API Key" }).first().click();
        return { page, layer: page.locator(".item-editor"), trigger: page.locator("#field-provider") };
      },
    },
  ]) {
    it(`closes only what opened in ${where.name} on an Escape the moment it opens`, async () => {
      const { host, open } = await unlockedSession();
      const { page, layer, trigger } = await where.open(host, open);
      await layer.waitFor();
      await trigger.waitFor();
      await escapeAsItOpens(trigger, where.opens ?? "key");
      await page.locator('[role="listbox"], .calendar').waitFor({ state: "hidden" });
      await expectEventually(() => layer.count(), 1, `${where.name} stays open`);
      await until(() => isFocused(trigger), "the focus back on its trigger");
    });
  }
});

// A click on the overlay beside the dialog, in the window's top-left corner.
const clickBeside = (page) => page.mouse.click(6, 6);

describe("A click beside a dialog", () => {
  it("closes a password list's new-account dialog left unchanged and keeps the typed one open", async () => {
    const { host, open } = await unlockedSession();
    const note = await host.invoke("create_item", { itemType: "note", data: { title: "路由器", format: "password_list" } });
    await host.invoke("note_entry_save", { id: note.id, entry: { title: "后台" }, password: null });
    const page = await openPage(open, /^笔记/);
    await page.getByText("路由器").first().click();
    const addAccount = page.getByRole("button", { name: "添加账号" }).first();
    const dialog = page.getByRole("dialog");

    await addAccount.click();
    await dialog.getByText("添加账号").first().waitFor();
    await clickBeside(page);
    await dialog.waitFor({ state: "detached" });

    await addAccount.click();
    await dialog.getByLabel("账号", { exact: true }).fill("admin");
    await clickBeside(page);
    await shot(page, "forms-dialog-kept-after-outside-click");
    assert.equal(await dialog.getByLabel("账号", { exact: true }).inputValue(), "admin");
    // Escape still closes it, and the next opening starts unchanged.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await addAccount.click();
    assert.equal(await dialog.getByLabel("账号", { exact: true }).inputValue(), "");
    await clickBeside(page);
    await dialog.waitFor({ state: "detached" });
  });

  it("keeps the file import's picks until the files are in, and 取消 still closes it", async () => {
    const { host, open } = await unlockedSession();
    const dir = mkdtempSync(path.join(os.tmpdir(), "qm-forms-"));
    const file = path.join(dir, "notes.txt");
    writeFileSync(file, "plain text");
    const page = await openPage(open, /^文件保险箱/);
    await page.getByText("还没有文件").waitFor();
    const dialog = page.getByRole("dialog");

    await host.drag("drop", [file]);
    await dialog.getByText("notes.txt").waitFor();
    await clickBeside(page);
    await dialog.waitFor({ state: "detached" });

    await host.drag("drop", [file]);
    await dialog.getByText("notes.txt").waitFor();
    await dialog.getByRole("button", { name: "证件" }).click();
    await dialog.getByRole("switch", { name: "高敏感" }).click();
    await clickBeside(page);
    assert.equal(await dialog.getByRole("button", { name: "证件" }).getAttribute("aria-pressed"), "true");
    await dialog.getByRole("button", { name: "取消" }).click();
    await dialog.waitFor({ state: "detached" });

    // Once the files are in, nothing is left to lose: a click beside closes the dialog.
    await host.drag("drop", [file]);
    await dialog.getByText("notes.txt").waitFor();
    await dialog.getByRole("button", { name: "文档" }).click();
    await dialog.getByRole("button", { name: "导入", exact: true }).click();
    await dialog.getByText("已加密导入 1 个文件").waitFor();
    await clickBeside(page);
    await dialog.waitFor({ state: "detached" });
  });
});
