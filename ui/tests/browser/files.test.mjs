// The files page in a real browser (Debian's Chromium) against the test host's back end: a photo
// with location data and a PDF imported through the picker and the import dialog, their
// thumbnails, the originals shredded, files dropped on the window, a sensitive file that asks for the master password before
// its preview, the preview window's image and PDF views, and the page at the main window's
// smallest and default widths, light and dark.
// Usage: node --test tests/browser/files.test.mjs   (QM_UI_DIST, QM_UI_HOST, QM_UI_ARTIFACTS as
// for the other browser files)
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { describe, it } from "node:test";
import { browserSuite, expectEventually, kTestPassword, startAccountServer } from "./host.mjs";

const suite = browserSuite();
const { shot, unlockedSession } = suite;

function run(program, args) {
  const r = spawnSync(program, args, { encoding: "utf8" });
  assert.equal(r.status, 0, `${program} ${args.join(" ")}: ${r.stderr}`);
  return r.stdout;
}

// A JPEG with GPS data and a one-page PDF, made here with ImageMagick and exiftool.
function makeOriginals() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "qm-files-"));
  const photo = path.join(dir, "passport.jpg");
  const pdf = path.join(dir, "contract.pdf");
  run("convert", ["-size", "640x480", "gradient:steelblue-white", photo]);
  run("exiftool", ["-q", "-overwrite_original", "-GPSLatitude=48.85", "-GPSLatitudeRef=N",
    "-GPSLongitude=2.35", "-GPSLongitudeRef=E", photo]);
  assert.match(run("exiftool", ["-GPSLatitude", photo]), /48/);
  // A one-page PDF written by hand; poppler renders its first page as the thumbnail.
  writeFileSync(pdf, "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n" +
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n" +
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>endobj\n" +
    "trailer<</Root 1 0 R>>\n%%EOF\n");
  return { dir, photo, pdf };
}

// A long document and one with an open password, made by qpdf from the one-page original.
function makePdfs(dir, pdf) {
  const long = path.join(dir, "handbook.pdf");
  const locked = path.join(dir, "locked.pdf");
  const pages = Array.from({ length: 30 }, () => "1").join(",");
  run("qpdf", ["--warning-exit-0", "--empty", "--pages", pdf, pages, "--", long]);
  run("qpdf", ["--warning-exit-0", "--encrypt", "open sesame", "owner", "256", "--", long, locked]);
  return { long, locked };
}

async function openFiles(page) {
  await page.getByRole("button", { name: /^文件保险箱/ }).click();
  await page.getByRole("heading", { name: /文件保险箱/ }).waitFor();
}

describe("files page", () => {
  it("imports picked files, shows their thumbnails and shreds the originals", async () => {
    const { host, open } = await unlockedSession();
    const { photo, pdf } = makeOriginals();
    const page = await open();
    await openFiles(page);
    await page.getByText("还没有文件").waitFor();

    await host.answerDialog({ paths: [photo, pdf] });
    await page.locator(".empty-state").getByRole("button", { name: "选择文件", exact: true }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("passport.jpg").waitFor();
    await dialog.getByText("去除位置和设备信息").waitFor();
    // This system has no fingerprint check: the note names the master password alone.
    await dialog.getByText("缩略图模糊显示，打开前要验证主密码；证件默认打开").waitFor();
    await shot(page, "files-import-options");
    await dialog.getByRole("button", { name: "导入 2 个文件" }).click();
    await dialog.getByText("已加密导入 2 个文件").waitFor();
    // No account server: nothing will upload them.
    await dialog.getByText("文件已加密保存在本机。没有连接同步服务，文件只在这台电脑上。").waitFor();
    await dialog.getByText("删除原文件？").waitFor();
    await suite.shots(page, "files-import-done");
    await dialog.getByRole("button", { name: "删除 2 个原文件" }).click();
    await dialog.getByText("已删除 2 个原文件").waitFor();
    assert.equal(existsSync(photo), false);
    assert.equal(existsSync(pdf), false);
    await dialog.getByRole("button", { name: "完成" }).click();

    const files = await host.invoke("list_items", { itemType: "file" });
    assert.equal(files.length, 2);
    // Both thumbnails arrive: the photo's own and the PDF's first page.
    await page.locator(".file-tile img").first().waitFor();
    await page.locator(".file-row img").first().waitFor();
    // The PDF's page sits whole in its slot, on a square of its own; the photo group's heading
    // has an icon of its own, not the documents' page.
    const pdfThumb = page.locator(".file-row-thumb img");
    assert.ok(await pdfThumb.evaluate((img) => img.complete && img.naturalWidth > 0), "the page image is drawn");
    assert.equal(await pdfThumb.evaluate((img) => getComputedStyle(img).objectFit), "contain");
    const heading = (name) => page.locator(".file-section-title").filter({ hasText: name });
    const icon = (name) => heading(name).locator("svg").evaluate((svg) => svg.innerHTML);
    assert.notEqual(await icon("照片"), await icon("文档"));
    await suite.shots(page, "files-list");
    const stored = files.find((f) => f.title === "passport.jpg");
    const view = await host.invoke("file_get", { id: stored.id });
    assert.equal(view.metadata_removed, true);
  });

  it("shows the drop overlay while files are dragged over and opens the import dialog on a drop", async () => {
    const { host, open } = await unlockedSession();
    const { dir, photo, pdf } = makeOriginals();
    const page = await open();
    await openFiles(page);
    await page.getByText("还没有文件").waitFor();
    const overlay = page.locator(".files-drop");

    await host.drag("enter", [photo, pdf]);
    await overlay.getByText("松开以加密导入").waitFor();
    await overlay.getByText("文件在本机加密后才写入磁盘，明文不落盘").waitFor();
    await shot(page, "files-drop-overlay");
    await host.drag("leave");
    await overlay.waitFor({ state: "detached" });
    await expectEventually(() => page.getByRole("dialog").count(), 0, "leaving opens nothing");

    await host.drag("enter", [photo, pdf]);
    await overlay.waitFor();
    await host.drag("drop", [photo, pdf]);
    await overlay.waitFor({ state: "detached" });
    const dialog = page.getByRole("dialog");
    await dialog.getByText("passport.jpg").waitFor();
    await dialog.getByText("contract.pdf").waitFor();
    await dialog.getByRole("button", { name: "导入 2 个文件" }).click();
    await dialog.getByText("已加密导入 2 个文件").waitFor();
    await dialog.getByRole("button", { name: "保留原文件" }).click();
    await dialog.waitFor({ state: "detached" });
    await page.locator(".file-tile").first().waitFor();

    // A folder holding only a hidden file brings nothing in.
    const hidden = mkdtempSync(path.join(dir, "only-hidden-"));
    writeFileSync(path.join(hidden, ".secret"), "x");
    await host.drag("drop", [hidden]);
    await page.getByRole("dialog").getByText("没有可以导入的文件（隐藏文件已跳过）。").waitFor();
  });

  it("asks for the master password before a sensitive file's preview", async () => {
    const { host, open } = await unlockedSession();
    const { photo } = makeOriginals();
    const [imported] = await host.invoke("file_import", {
      paths: [photo],
      options: { category: "id_document", sensitive: true, strip_metadata: true, compress: false, tags: ["id"] },
    });
    const page = await open();
    await openFiles(page);
    await page.locator(".file-tile").first().dblclick();
    const dialog = page.getByRole("dialog");
    // No biometric facility on this system: the panel asks for the password and names nothing else.
    await dialog.getByPlaceholder("主密码").fill("wrong password");
    assert.equal(await dialog.getByText(/Windows Hello|指纹/).count(), 0);
    await dialog.getByRole("button", { name: "验证" }).click();
    await dialog.getByText("主密码不正确").waitFor();
    await dialog.getByPlaceholder("主密码").fill(kTestPassword);
    await dialog.getByRole("button", { name: "验证" }).click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await host.invoke("file_verified"), true);
    // The dialog closes before the page asks for the preview, so the request lands a moment later.
    const previewsOpened = async () => (await host.record()).previewsOpened;
    await expectEventually(previewsOpened, [imported.id]);

    // A second preview within the window opens at once, without asking.
    await page.locator(".file-tile").first().dblclick();
    await expectEventually(previewsOpened, [imported.id, imported.id]);
    await expectEventually(() => page.getByRole("dialog").count(), 0);
  });

  it("lays out the files beside the detail at every width and scheme", async () => {
    const { host, open } = await unlockedSession();
    const { photo, pdf } = makeOriginals();
    await host.invoke("file_import", {
      paths: [photo, pdf],
      options: { category: null, sensitive: false, strip_metadata: true, compress: false, tags: [] },
    });
    const page = await open();
    await openFiles(page);
    await page.locator(".file-tile").first().click();
    await page.locator(".file-detail").getByText("文件详情").waitFor();
    for (const scheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const width of [960, 1180]) {
        await page.setViewportSize({ width, height: 760 });
        await page.locator(".file-tile img").first().waitFor();
        const layout = await page.evaluate(() => {
          const box = (s) => document.querySelector(s).getBoundingClientRect();
          return {
            mainRight: box(".files-main").right,
            paneLeft: box(".files-pane").left,
            paneRight: box(".files-pane").right,
            pageWidth: document.documentElement.scrollWidth,
          };
        });
        const where = `files at ${width} px, ${scheme}`;
        assert.ok(layout.paneLeft >= layout.mainRight, `${where}: the pane is beside the files`);
        assert.ok(layout.paneRight <= width, `${where}: the pane ends inside the window`);
        assert.ok(layout.pageWidth <= width, `${where}: the page is no wider than the window`);
        await shot(page, `files-${width}-${scheme}`);
      }
    }
  });
});

describe("files with sync", () => {
  it("shows an imported file as waiting for upload once an account server is connected", async () => {
    const server = await startAccountServer();
    try {
      const { host, open } = await unlockedSession({ env: { QM_SERVER_URL: server.url } });
      const { photo, pdf } = makeOriginals();
      await host.invoke("file_transfer_pause", { paused: true });
      const page = await open();
      await openFiles(page);
      await page.getByText("还没有文件").waitFor();
      await host.invoke("file_import", {
        paths: [photo],
        options: { category: null, sensitive: false, strip_metadata: true, compress: false, tags: [] },
      });
      await page.locator(".file-tile").first().click();
      // Not connected yet: the file stays on this machine and nothing waits.
      await page.getByText("仅在本机（没有开启同步）").waitFor();
      await expectEventually(() => page.getByText(/个文件待上传/).count(), 0);

      await host.invoke("sync_connect", { email: "files@example.test", password: kTestPassword, inviteCode: null, mode: "register" });
      await page.getByText("仅在本机，还没上传完").waitFor();
      await page.locator(".file-detail").getByText("仅在本机", { exact: true }).waitFor();

      // Connected, an import's summary names the upload to come.
      await host.drag("drop", [pdf]);
      const dialog = page.getByRole("dialog");
      await dialog.getByRole("button", { name: "导入", exact: true }).click();
      await dialog.getByText("已加密导入 1 个文件").waitFor();
      await dialog.getByText("文件已加密保存，有网络时在后台分块上传。").waitFor();
    } finally {
      assert.equal(await server.stop(), 0, "the account server saw no protocol breach");
    }
  });
});

describe("preview window", () => {
  it("shows the image fitted and at its size, exports it and saves a watermarked copy", async () => {
    const { host, open } = await unlockedSession();
    const { dir, photo } = makeOriginals();
    const [imported] = await host.invoke("file_import", {
      paths: [photo],
      options: { category: null, sensitive: false, strip_metadata: true, compress: false, tags: [] },
    });
    const page = await open(`#/preview?id=${imported.id}`);
    await page.setViewportSize({ width: 520, height: 400 }); // the preview window's smallest
    const image = page.locator(".preview-image img");
    await image.waitFor();
    const fitted = await image.evaluate((img) => ({ shown: img.getBoundingClientRect().width, natural: img.naturalWidth }));
    assert.equal(fitted.natural, 640);
    assert.ok(fitted.shown < 640, "fitted into the window");
    await shot(page, "preview-fit");
    await page.getByRole("button", { name: "实际大小" }).click();
    await page.locator(".preview-image.actual").waitFor();
    await expectEventually(() => image.evaluate((img) => Math.round(img.getBoundingClientRect().width)), 640);

    const exported = path.join(dir, "exported.jpg");
    await host.answerDialog({ paths: [exported] });
    await page.getByRole("button", { name: "导出", exact: true }).click();
    await page.getByText("已导出").waitFor();
    assert.ok(existsSync(exported));

    const copy = path.join(dir, "copy.jpg");
    await page.getByRole("button", { name: "加水印导出" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("水印文字").fill("仅供 测试 使用");
    await dialog.getByRole("slider", { name: "透明度" }).press("End");
    await dialog.getByText("透明度 90%").waitFor();
    await shot(page, "preview-watermark");
    await host.answerDialog({ paths: [copy] });
    await dialog.getByRole("button", { name: "导出副本" }).click();
    await page.getByText("已保存加水印的副本").waitFor();
    // The copy decodes as a JPEG of the image's size and carries no location.
    assert.match(run("identify", ["-format", "%m %w %h", copy]), /^JPEG 640 480/);
    assert.equal(run("exiftool", ["-q", "-GPSLatitude", copy]).trim(), "");
    const saveDialogs = (await host.record()).dialogs.filter((d) => d.kind === "save_file");
    assert.deepEqual(saveDialogs.map((d) => d.title), ["导出文件", "保存加水印的副本"]);
    assert.equal(saveDialogs[1].suggestedName, "passport-水印.jpg");
    await page.setViewportSize({ width: 1180, height: 760 });
  });

  it("draws a PDF's pages near the view with zoom, clears them on lock and names an open password", async () => {
    const { host, open } = await unlockedSession();
    const { dir, pdf } = makeOriginals();
    const { long, locked } = makePdfs(dir, pdf);
    const [handbook, guarded] = await host.invoke("file_import", {
      paths: [long, locked],
      options: { category: null, sensitive: false, strip_metadata: true, compress: false, tags: [] },
    });
    const page = await open(`#/preview?id=${handbook.id}`);
    await page.setViewportSize({ width: 520, height: 400 });
    // The loading state stays until a page is drawn; then the bar tells the page in view.
    await page.getByText("第 1 / 30 页").waitFor();
    assert.equal(await page.locator(".pdf-loading").count(), 0);
    assert.ok((await page.locator(".pdf-scroll canvas[data-drawn]").count()) > 0, "a page is drawn before the bar shows");
    const first = page.locator(".pdf-scroll .pdf-page").first();
    const last = page.locator(".pdf-scroll .pdf-page").last();
    await first.locator("canvas[data-drawn]").waitFor();
    // The letter page is wider than the smallest window allows: it opens at the fit scale.
    const width = () => first.evaluate((p) => p.getBoundingClientRect().width);
    const fitted = await width();
    assert.ok(fitted <= 520 - 48 && fitted > 400, `the page fits the window: ${fitted}`);
    // Only the pages near the visible area hold a canvas.
    await expectEventually(() => last.locator("canvas").count(), 0);
    await shot(page, "preview-pdf");
    await page.emulateMedia({ colorScheme: "dark" });
    await shot(page, "preview-pdf-dark");
    await page.emulateMedia({ colorScheme: "light" });

    await page.locator(".pdf-scroll").evaluate((s) => s.scrollTo(0, s.scrollHeight));
    await last.locator("canvas[data-drawn]").waitFor();
    await page.getByText("第 30 / 30 页").waitFor();
    await first.locator("canvas").waitFor({ state: "detached" });

    // The next step above the fit scale (about 77 %) is 80 %; Ctrl+0 goes back to the fit.
    await page.getByRole("button", { name: "放大" }).click();
    await page.locator(".pdf-scale", { hasText: "80%" }).waitFor();
    assert.equal(Math.round(await width()), Math.floor(612 * 0.8));
    await page.keyboard.press("Control+-");
    await page.locator(".pdf-scale", { hasText: "67%" }).waitFor();
    await page.keyboard.press("Control+0");
    await page.locator(".pdf-scale", { hasText: `${Math.round(((520 - 48) / 612) * 100)}%` }).waitFor();
    const fitButton = page.getByRole("button", { name: "适应宽度" });
    await fitButton.click();
    await expectEventually(() => fitButton.getAttribute("aria-pressed"), "true");

    // Locking clears the document; unlocking decrypts and draws it again.
    await host.invoke("lock");
    await page.getByText("保险库已锁定，预览内容已清除。解锁后会重新加载。").waitFor();
    await expectEventually(() => page.locator(".pdf-scroll .pdf-page").count(), 0);
    await host.invoke("unlock_with_password", { password: kTestPassword, secretKey: null });
    await first.locator("canvas[data-drawn]").waitFor();

    await page.evaluate((id) => (window.location.hash = `#/preview?id=${id}`), guarded.id);
    await page.getByText("这个 PDF 有打开密码，应用内无法预览，请导出后用其他程序打开。").waitFor();
    await page.setViewportSize({ width: 1180, height: 760 });
  });
});
