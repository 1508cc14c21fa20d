// What the accessibility files of the pages share: the test account and quota servers, a
// session with items on every page and the steps between its views. The pages are split over
// two files, the vault's pages and the tools' pages, so that their checks run side by side.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { after, before } from "node:test";
import { checker as axeChecker } from "./axe_check.mjs";
import { git, gitWork } from "./git_remotes.mjs";
import { browserSuite, kTestPassword, startAccountServer } from "./host.mjs";

export { kTestPassword };

// The browser suite of a file, with `seededSession(hash)`: an unlocked session over the test
// servers with items on every page, opened at `hash`, its accessibility check, and the steps
// between views (`goTo` a sidebar entry, `closeDialog`).
export function pagesSuite() {
  const suite = browserSuite();
  const { work, remote } = gitWork("qm-a11y-");
  const files = mkdtempSync(path.join(os.tmpdir(), "qm-a11y-files-"));
  after(() => rmSync(files, { recursive: true, force: true }));
  const servers = startServers();
  suite.files = files;
  suite.seededSession = async (hash) => {
    const { host, open } = await suite.unlockedSession(servers.options());
    await seed(host, { files, work, remote });
    const page = await (hash ? open(hash) : open());
    const { check, done } = axeChecker(page, suite.shot);
    const dialog = page.getByRole("dialog");
    const closeDialog = async () => {
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    };
    const goTo = async (label) => {
      await page.getByRole("button", { name: new RegExp(`^${label}`) }).click();
      await page.getByRole("heading", { name: new RegExp(`^${label}`) }).first().waitFor();
    };
    return { host, page, check, done, dialog, closeDialog, goTo };
  };
  return suite;
}

// The test account server and a quota server whose DeepSeek balance is below the
// subscription's alert threshold, started before the file's tests and ended after them;
// `options()` are the host's options that point it at them.
function startServers() {
  let accounts = null;
  let quota = null;
  before(async () => {
    accounts = await startAccountServer();
    const program = process.env.QM_TEST_QUOTA_SERVER ?? path.resolve("../build/quota/tests/qm-test-quota-server");
    const child = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
    quota = { child, ...JSON.parse(await new Promise((resolve) => createInterface({ input: child.stdout }).once("line", resolve))) };
    const answer = { path: "/user/balance", status: 200, body: JSON.stringify({ balance_infos: [{ currency: "CNY", total_balance: "5.5" }] }) };
    child.stdin.write(JSON.stringify(answer) + "\n");
  });
  after(async () => {
    quota?.child.stdin.end();
    await accounts?.stop();
  });
  return {
    options: () => ({
      env: { QM_SERVER_URL: accounts.url },
      args: ["--quota-port", String(quota.port), "--quota-ca", quota.ca],
    }),
  };
}

let seeded = 0;
// Items on every page: API keys (one expired), an SSH key, a password list and a note, a file,
// repositories (one cloned with real git), a DeepSeek subscription, a web app and an item in the
// trash.
async function seed(host, { files, work, remote }) {
  const add = (itemType, data) => host.invoke("create_item", { itemType, data });
  const deepseek = await add("api_key", { name: "deepseek", key: "sk-ds-0000111122223333", provider: "deepseek", env_name: "DEEPSEEK_API_KEY" });
  await add("api_key", { name: "openai/prod", key: "sk-proj-0123456789abcdWXYZ", provider: "openai", tags: ["work"], expires_at: "2020-01-01" });
  await host.invoke("ssh_generate", { name: "deploy key", comment: null, groupId: null });
  const list = await add("note", { title: "家里路由器", format: "password_list" });
  for (const [title, username] of [["Admin", "admin"], ["NAS", "root"]])
    await host.invoke("note_entry_save", {
      id: list.id,
      entry: { id: null, title, username, url: "https://router.example.com", notes: "" },
      password: { kind: "manual", value: `${username}-pass` },
    });
  await add("note", { title: "deploy steps", format: "markdown", body: "# Deploy\n\n1. build\n2. ship" });
  writeFileSync(path.join(files, "handbook.txt"), "the handbook\n");
  writeFileSync(path.join(files, "notes.txt"), "some notes\n");
  execFileSync("convert", ["-size", "64x48", "gradient:steelblue-white", path.join(files, "photo.jpg")]);
  await host.invoke("file_import", {
    paths: [path.join(files, "notes.txt"), path.join(files, "photo.jpg")],
    options: { category: null, sensitive: false, strip_metadata: false, compress: false, tags: [] },
  });
  const name = `app-${++seeded}`;
  const { url, bare } = remote(name);
  const clone = path.join(work, name);
  git(work, "clone", "-q", bare, clone);
  const repo = await add("git_repo", { name: "app", url });
  await host.invoke("repo_set_local", { id: repo.id, localPath: clone, autoPull: null, hidden: null });
  await add("git_repo", { name: "lib", url: "git@example.com:team/lib.git" });
  await add("ai_subscription", { name: "DeepSeek", provider: "deepseek", credential_ref: deepseek.id, alert_threshold: 10 });
  await host.invoke("webapp_save", { id: null, name: "GitHub", url: "https://github.com" });
  const gone = await add("note", { title: "old note", format: "plain", body: "gone" });
  await host.invoke("delete_item", { id: gone.id });
}
