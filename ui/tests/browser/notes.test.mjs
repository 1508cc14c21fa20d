// The notes pages in a real browser (Debian's Chromium) against the program's own back end in
// the test host: a Markdown note written in the lazily loaded editor and a task box ticked in
// the detail, a text password list converted into accounts, an account's password copied, and
// links opened or refused.
// Usage: node --test tests/browser/notes.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser files)
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { browserSuite, expectEventually } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

const addNote = (host, data) => host.invoke("create_item", { itemType: "note", data });
const noteText = (host, id) => host.invoke("reveal_field", { id, field: "body" });

// Waits until the condition on the back end's answer holds, for changes a view saves after
// its own display changed; it gives up as late as the harness's other waits, since a loaded
// machine can take many seconds for a save.
async function eventually(read, holds) {
  const deadline = Date.now() + 60_000;
  for (;;) {
    const value = await read();
    if (holds(value) || Date.now() > deadline) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function openNotes(page) {
  await page.getByRole("button", { name: /^笔记/ }).click();
  await page.getByRole("heading", { name: "笔记" }).waitFor();
}

describe("markdown notes", () => {
  it("are written in the editor loaded on first use, and a ticked task box is saved", async () => {
    const { host, open } = await unlockedSession();
    const page = await open();
    const editorChunks = [];
    page.on("request", (r) => r.url().includes("markdown-editor") && editorChunks.push(r.url()));
    await openNotes(page);
    await page.getByRole("button", { name: "新建笔记" }).first().click();
    // The "未保存" line has its place before it shows: typing the title moves nothing.
    const title = page.getByPlaceholder("如 路由器设置、读书笔记");
    const clean = await title.boundingBox();
    await title.fill("  购物清单 ");
    await page.getByText("未保存 · Ctrl+S 保存").waitFor();
    assert.equal((await title.boundingBox()).y, clean.y, "the form moved when the change was marked");
    assert.deepEqual(editorChunks, []);
    await page.getByRole("radio", { name: "Markdown" }).click();

    const source = page.getByRole("textbox", { name: "Markdown 源码" });
    await source.click();
    await page.keyboard.type("buy milk");
    assert.equal(editorChunks.length, 1);
    await page.keyboard.press("Control+A");
    await page.getByRole("button", { name: "任务列表（Ctrl+Shift+9）" }).click();
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("call mum");
    await page.getByText("未保存 · Ctrl+S 保存").waitFor();
    // Ctrl+K in the source makes a link there and leaves the search palette closed.
    await page.keyboard.press("Control+K");
    await source.getByText("[链接文字](https://)").waitFor();
    await expectEventually(() => page.getByRole("dialog").count(), 0, "the search palette stays closed");
    await page.keyboard.press("Control+Z");
    await source.getByText("[链接文字]").waitFor({ state: "detached" });
    await shot(page, "markdown-editor");
    await page.keyboard.press("Control+S");
    await page.getByText("已添加").first().waitFor();

    const listed = await host.invoke("list_items", { itemType: "note" });
    assert.equal(listed.length, 1);
    const id = listed[0].id;
    assert.equal(listed[0].title, "购物清单");
    assert.equal(await noteText(host, id), "- [ ] buy milk\n- [ ] call mum");

    const boxes = page.locator(".markdown-view input.md-task");
    await boxes.nth(1).waitFor();
    await expectEventually(() => boxes.count(), 2);
    await page.getByRole("checkbox", { name: "buy milk" }).waitFor();
    await page.getByRole("checkbox", { name: "call mum" }).click();
    const saved = await eventually(() => noteText(host, id), (t) => t.includes("[x]"));
    assert.equal(saved, "- [ ] buy milk\n- [x] call mum");

    // After a reload the box shows what was saved.
    await open();
    await openNotes(page);
    await page.locator(".markdown-view input.md-task").nth(1).waitFor();
    await expectEventually(() => page.locator(".markdown-view input.md-task").nth(1).isChecked(), true);
    await expectEventually(() => page.locator(".markdown-view input.md-task").nth(0).isChecked(), false);
    await shot(page, "markdown-note");
  });

  it("colour the source from the interface's tokens, so that it reads in dark mode", async () => {
    const { open } = await unlockedSession({ colorScheme: "dark" });
    const page = await open();
    await openNotes(page);
    await page.getByRole("button", { name: "新建笔记" }).first().click();
    await page.getByRole("radio", { name: "Markdown" }).click();
    await page.getByRole("textbox", { name: "Markdown 源码" }).click();
    await page.keyboard.type("# 标题\n\n见 [文档](https://example.com)");
    const colours = await page.evaluate(() => {
      const token = (name) => {
        const probe = document.body.appendChild(document.createElement("span"));
        probe.style.color = `var(${name})`;
        const colour = getComputedStyle(probe).color;
        probe.remove();
        return colour;
      };
      // The innermost element of the source that holds the text.
      const of = (text) =>
        [...document.querySelectorAll(".cm-line *")]
          .filter((e) => e.textContent.includes(text))
          .find((e) => ![...e.children].some((c) => c.textContent.includes(text)));
      return {
        heading: getComputedStyle(of("标题")).color,
        link: getComputedStyle(of("https://example.com")).color,
        ink: token("--ink"),
        blue: token("--blue"),
      };
    });
    assert.equal(colours.heading, colours.ink);
    assert.equal(colours.link, colours.blue);
    await shot(page, "markdown-editor-dark");
  });

  it("offer side by side only in a wide editor and remember the chosen mode", async () => {
    const { open } = await unlockedSession();
    const page = await open();
    await openNotes(page);
    await page.getByRole("button", { name: "新建笔记" }).first().click();
    await page.getByRole("radio", { name: "Markdown" }).click();
    const modes = page.getByRole("radiogroup", { name: "模式" }).getByRole("radio");
    await page.getByRole("textbox", { name: "Markdown 源码" }).waitFor();
    // The stored default, split, shows as edit while the editor is narrow.
    await expectEventually(() => modes.evaluateAll((els) => els.map((e) => e.getAttribute("aria-label"))), ["编辑", "预览"]);
    await expectEventually(() => page.getByRole("radio", { name: "编辑" }).getAttribute("aria-checked"), "true");
    await expectEventually(() => page.locator(".md-preview").count(), 0);

    await page.setViewportSize({ width: 1700, height: 760 });
    try {
      await page.getByRole("radio", { name: "分栏" }).waitFor();
      await expectEventually(() => page.getByRole("radio", { name: "分栏" }).getAttribute("aria-checked"), "true");
      await page.getByText("预览会显示在这里").waitFor();
      await page.getByRole("textbox", { name: "Markdown 源码" }).click();
      await page.keyboard.type("# 标题");
      await page.locator(".md-preview h1").filter({ hasText: "标题" }).waitFor();
      await page.getByRole("button", { name: "标题", exact: true }).click();
      await page.getByRole("menuitem", { name: "标题 2 Ctrl+Alt+2" }).click();
      await page.locator(".md-preview h2").filter({ hasText: "标题" }).waitFor();
      await page.keyboard.type("！");
      await page.locator(".md-preview h2").filter({ hasText: "标题！" }).waitFor();
      await shot(page, "markdown-editor-split");

      await page.getByRole("radio", { name: "预览" }).click();
      await expectEventually(() => page.evaluate(() => localStorage.getItem("qm.note-editor-mode")), "preview");
      await expectEventually(() => page.getByRole("textbox", { name: "Markdown 源码" }).isVisible(), false);
      // A toolbar action in preview brings the source back beside it.
      await page.getByRole("button", { name: "分割线" }).click();
      await expectEventually(() => page.getByRole("radio", { name: "分栏" }).getAttribute("aria-checked"), "true");
      await page.locator(".md-preview hr").waitFor();
    } finally {
      await page.setViewportSize({ width: 1180, height: 760 });
      await page.evaluate(() => localStorage.removeItem("qm.note-editor-mode"));
    }
  });

  it("take a ticked box back when saving it fails", async () => {
    const { host, open } = await unlockedSession();
    const note = await addNote(host, { title: "tasks", format: "markdown", body: "- [ ] task" });
    const page = await open();
    // The save is answered with a failure on its way to the back end.
    await page.route("**/__qm/invoke/update_item", (route) =>
      route.fulfill({
        status: 200,
        headers: { "x-qm-answer": "err", "content-type": "application/json" },
        body: JSON.stringify({ code: "vault", message: "磁盘写不进去" }),
      }),
    );
    try {
      await openNotes(page);
      const box = page.locator(".markdown-view input.md-task");
      await box.waitFor();
      await box.click();
      await page.getByText("磁盘写不进去").waitFor();
      await expectEventually(() => box.isChecked(), false);
      assert.equal(await noteText(host, note.id), "- [ ] task");
    } finally {
      await page.unroute("**/__qm/invoke/update_item");
    }
  });

  it("ask before a dirty editor is left", async () => {
    const { host, open } = await unlockedSession();
    await addNote(host, { title: "first", format: "plain", body: "one" });
    await addNote(host, { title: "second", format: "plain", body: "two" });
    const page = await open();
    await openNotes(page);
    await page.locator(".item-row").filter({ hasText: "first" }).click();
    await page.getByRole("button", { name: "编辑" }).click();
    const text = page.getByRole("textbox", { name: "内容" });
    await text.fill("one, changed");
    await page.locator(".item-row").filter({ hasText: "second" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("放弃未保存的修改？").waitFor();
    await dialog.getByRole("button", { name: "继续编辑" }).click();
    await expectEventually(() => text.inputValue(), "one, changed");

    await page.keyboard.press("Escape");
    await expectEventually(() => text.inputValue(), "one, changed");
    await page.getByRole("button", { name: "取消" }).click();
    await dialog.getByRole("button", { name: "放弃修改" }).click();
    await page.locator(".note-plain").getByText("one", { exact: true }).waitFor();
    const [stored] = (await host.invoke("list_items", { itemType: "note" })).filter((n) => n.title === "first");
    assert.equal(await noteText(host, stored.id), "one");
  });

  it("open web links through the back end and refuse script and file links", async () => {
    const { host, open } = await unlockedSession();
    await addNote(host, {
      title: "links",
      format: "markdown",
      body: "[site](https://example.com/docs) [run](javascript:alert(1)) [disk](file:///etc/passwd) [top](#top)\n\n![logo](https://example.com/logo.png)",
    });
    const page = await open();
    await openNotes(page);
    const view = page.locator(".markdown-view");
    await view.getByText("site").waitFor();
    await expectEventually(() => view.locator("img").count(), 0);
    await expectEventually(() => view.locator("a.md-img").innerText(), "图片：logo");

    await view.getByText("run").click();
    await page.getByText("只能打开网页和邮件链接").first().waitFor();
    await page.getByText("javascript:alert(1)").waitFor();
    await view.getByText("disk").click();
    await page.getByText("file:///etc/passwd").waitFor();
    await view.getByText("top").click();
    await view.getByText("site").click();
    const record = await eventually(() => host.record(), (r) => r.opened.length > 0);
    assert.deepEqual(record.opened, ["https://example.com/docs"]);
    assert.equal(page.url().includes("example.com"), false);
  });
});

describe("password lists", () => {
  it("turn a plain note with three accounts into accounts, and copy an account's password", async () => {
    const { host, open } = await unlockedSession();
    const note = await addNote(host, {
      title: "家里的账号",
      format: "plain",
      body: [
        "| 名称 | 账号 | 密码 | 网址 |",
        "|---|---|---|---|",
        "| Router | admin | r0uter-pass | http://192.168.1.1 |",
        "| Mail | bob@example.com | m4il-pass | https://mail.example.com |",
        "| NAS | root | n4s-pass | https://nas.local:5001 |",
        "",
        "fridge",
      ].join("\n"),
    });
    const page = await open();
    await openNotes(page);
    await page.getByRole("button", { name: "编辑" }).click();
    await page.getByRole("radio", { name: "密码清单" }).click();
    await page.getByText("文本格式的密码清单。保存后在详情里点“转换为账号清单”，账号和密码会分开保存。").waitFor();
    await page.getByRole("button", { name: "保存", exact: true }).click();
    await page.getByText("这是文本格式的密码清单").waitFor();
    await page.locator(".note-plain").getByText("fridge").waitFor();

    await page.getByRole("button", { name: "转换为账号清单" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("将创建 3 个账号").waitFor();
    await dialog.getByText("这 1 行没认出来，转换后不会保留").waitFor();
    await expectEventually(() => dialog.getByLabel("密码").nth(1).inputValue(), "m4il-pass");
    await shot(page, "convert-dialog");
    await dialog.getByRole("button", { name: "转换", exact: true }).click();
    await page.getByText("已转换为 3 个账号").waitFor();

    const rows = page.locator(".entry-row");
    await page.getByText("账号 3").waitFor();
    await expectEventually(() => rows.count(), 3);
    assert.deepEqual(await host.invoke("note_entry_flags", { id: note.id }).then((f) => f.length), 3);
    await expectEventually(() => page.getByText("这是文本格式的密码清单").count(), 0);
    const mail = rows.filter({ hasText: "Mail" });
    await mail.getByText("mail.example.com").waitFor();
    await expectEventually(() => mail.getByTestId("entry-password").innerText(), "••••••••••••");

    await mail.getByRole("button", { name: "复制密码（稍后自动清空剪贴板）" }).click();
    await page.getByText("已复制「Mail」的密码").waitFor();
    const record = await host.record();
    assert.equal(record.clipboard, "m4il-pass");
    assert.ok(record.clipboardTimers > 0);

    await mail.getByRole("button", { name: "显示 10 秒" }).click();
    await mail.getByText("m4il-pass").waitFor();
    await shot(page, "password-list");
    await mail.getByRole("button", { name: /^隐藏（\d+s 后自动隐藏）$/ }).click();
    await mail.getByText("m4il-pass").waitFor({ state: "detached" });

    // A list with accounts keeps its format.
    await page.getByRole("button", { name: "编辑" }).click();
    await page.getByText("密码清单 · 3 个账号").waitFor();
    await expectEventually(() => page.getByRole("radiogroup", { name: "格式" }).count(), 0);
    await page.getByText("账号在详情里逐个管理（3 个）").waitFor();
  });

  it("offer a filter from six accounts on, without moves while filtering", async () => {
    const { host, open } = await unlockedSession();
    const note = await addNote(host, { title: "多", format: "password_list" });
    const names = ["alpha", "beta", "gamma", "delta", "epsilon"];
    for (const title of names) await host.invoke("note_entry_save", { id: note.id, entry: { title }, password: null });
    const page = await open();
    await openNotes(page);
    await page.getByText("账号 5").waitFor();
    await expectEventually(() => page.getByPlaceholder("筛选名称、账号、网址").count(), 0);
    const first = page.locator(".entry-row").first();
    await first.getByRole("button", { name: "更多" }).click();
    await expectEventually(() => page.getByRole("menuitem", { name: "上移" }).isDisabled(), true);
    await page.getByRole("menuitem", { name: "下移" }).click();
    await eventually(
      () => host.invoke("get_item", { id: note.id }),
      (item) => item.data.entries[1].title === "alpha",
    );
    await page.locator(".entry-row").nth(1).filter({ hasText: "alpha" }).waitFor();

    await host.invoke("note_entry_save", { id: note.id, entry: { title: "zeta", username: "Alpha-Admin" }, password: null });
    await page.getByText("账号 6").waitFor();
    const filter = page.getByPlaceholder("筛选名称、账号、网址");
    await filter.fill("ALPHA admin");
    await page.locator(".entry-row").filter({ hasText: "zeta" }).waitFor();
    await expectEventually(() => page.locator(".entry-row").count(), 1);
    await page.locator(".entry-row").getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "删除账号" }).waitFor();
    await expectEventually(() => page.getByRole("menuitem", { name: "上移" }).count(), 0);
    await page.keyboard.press("Escape");
    await filter.fill("nothing");
    await page.getByText("没有匹配“nothing”的账号").waitFor();
  });

  it("change a password, keep the old one and restore it", async () => {
    const { host, open } = await unlockedSession();
    const note = await addNote(host, { title: "工作", format: "password_list" });
    await host.invoke("note_entry_save", {
      id: note.id,
      entry: { id: null, title: "GitLab", username: "dev", url: "https://gitlab.example.com", notes: "" },
      password: { kind: "manual", value: "first-pass" },
    });
    const page = await open();
    await openNotes(page);
    const row = page.locator(".entry-row").filter({ hasText: "GitLab" });
    await row.getByText("密码今天更新").waitFor();

    await row.getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "改密码…" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("改密码 · GitLab").waitFor();
    await dialog.getByRole("radio", { name: "手动输入" }).click();
    await dialog.getByRole("button", { name: "保存", exact: true }).click();
    await dialog.getByText("请输入新密码").waitFor();
    await dialog.getByLabel("新密码").fill("second-pass");
    await dialog.getByRole("button", { name: "保存", exact: true }).click();
    await page.getByText("已更新密码").waitFor();
    const [entry] = (await host.invoke("get_item", { id: note.id })).data.entries;
    assert.equal(await host.invoke("note_entry_reveal", { id: note.id, entryId: entry.id }), "second-pass");

    await row.getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "旧密码…" }).click();
    await dialog.getByText("旧密码 · GitLab").waitFor();
    await dialog.getByText(/^今天换下 · /).waitFor();
    await dialog.getByRole("button", { name: "显示 10 秒" }).click();
    await dialog.getByText("first-pass").waitFor();
    // The toast leaves the open dialog whole, however tall its content, at the smallest window.
    await page.setViewportSize({ width: 960, height: 600 });
    await dialog.getByRole("button", { name: "恢复" }).click();
    const restored = page.locator("[data-sonner-toast]").filter({ hasText: "已恢复为当前密码" });
    await restored.waitFor();
    const boxes = await page.evaluate(() => {
      const toast = document.querySelector("[data-sonner-toast]");
      // A pointer over the toasts holds them while they are measured.
      toast?.dispatchEvent(new MouseEvent("mousemove", { bubbles: true }));
      const box = document.querySelector(".dialog");
      const spacer = box.appendChild(document.createElement("div"));
      spacer.style.height = "2000px";
      const d = box.getBoundingClientRect();
      const tops = [...document.querySelectorAll("[data-sonner-toast]")].map((el) => el.getBoundingClientRect().top);
      spacer.remove();
      toast?.dispatchEvent(new MouseEvent("mouseout", { bubbles: true, relatedTarget: document.body }));
      return { dialog: { top: d.top, bottom: d.bottom }, toastTops: tops };
    });
    await page.setViewportSize({ width: 1180, height: 760 });
    assert.ok(boxes.toastTops.length > 0, "the toast was measured");
    assert.ok(boxes.dialog.top >= 0, `the dialog starts inside the window (${boxes.dialog.top})`);
    for (const top of boxes.toastTops) assert.ok(boxes.dialog.bottom <= top, `a toast at ${top} covers the dialog ending at ${boxes.dialog.bottom}`);
    assert.equal(await host.invoke("note_entry_reveal", { id: note.id, entryId: entry.id }), "first-pass");

    // One click makes and copies a new password; its toast takes it back.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await row.getByRole("button", { name: "更多" }).click();
    await page.getByRole("menuitem", { name: "一键生成新密码并复制" }).click();
    const toast = page.locator("[data-sonner-toast]").filter({ hasText: "已为「GitLab」生成新密码并复制" });
    await toast.getByText("原来的密码存进了“旧密码”，可以随时找回").waitFor();
    const generated = (await host.record()).clipboard;
    assert.equal(generated.length, 20);
    assert.equal(await host.invoke("note_entry_reveal", { id: note.id, entryId: entry.id }), generated);
    await toast.getByRole("button", { name: "撤销" }).click();
    await page.getByText("已恢复原来的密码").waitFor();
    assert.equal(await host.invoke("note_entry_reveal", { id: note.id, entryId: entry.id }), "first-pass");
  });

  it("open the add-account form for a new list without text and save a generated password", async () => {
    const { host, open } = await unlockedSession();
    const page = await open();
    await openNotes(page);
    await page.getByRole("button", { name: "新建笔记" }).first().click();
    await page.getByRole("radio", { name: "密码清单" }).click();
    await page.getByRole("heading", { name: "新建密码清单" }).waitFor();
    await page.getByText("保存后添加账号").waitFor();
    await page.getByPlaceholder("如 家里的设备、工作账号").fill("路由器");
    await page.getByRole("button", { name: "添加", exact: true }).click();

    const dialog = page.getByRole("dialog");
    await dialog.getByText("添加账号").first().waitFor();
    await dialog.getByRole("button", { name: "保存", exact: true }).click();
    await dialog.getByText("名称不能为空").waitFor();
    await dialog.getByLabel("网址").fill("http://Admin@192.168.1.1:8080/login");
    await dialog.getByRole("radio", { name: "生成强密码" }).click();
    // The length slider is the interface's own: a press at its start, then the keyboard.
    const length = dialog.getByRole("slider", { name: "长度" });
    await expectEventually(() => length.getAttribute("aria-valuenow"), "20");
    await length.click({ position: { x: 0, y: 10 } });
    await expectEventually(() => length.getAttribute("aria-valuenow"), "8");
    await length.press("End");
    await length.press("PageDown");
    await length.press("ArrowLeft");
    await expectEventually(() => length.getAttribute("aria-valuenow"), "57");
    await dialog.locator(".generator-value").getByText("57", { exact: true }).waitFor();
    await dialog.getByRole("button", { name: "保存", exact: true }).click();
    await page.getByText("已添加「192.168.1.1」").waitFor();

    const [note] = await host.invoke("list_items", { itemType: "note" });
    const stored = await host.invoke("get_item", { id: note.id });
    assert.equal(stored.secret_fields.includes("body"), false);
    assert.equal(stored.data.entries[0].title, "192.168.1.1");
    const record = await host.record();
    assert.equal(record.clipboard.length, 57);
    assert.equal(record.clipboard, await host.invoke("note_entry_reveal", { id: note.id, entryId: stored.data.entries[0].id }));
  });
});
