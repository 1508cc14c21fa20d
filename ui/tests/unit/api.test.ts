import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { api } from "../../src/api/api";
import { callCommand } from "../../src/api/bridge";
import { errorCode, errorMessage } from "../../src/api/errors";

interface Sent {
  cmd: string;
  args: unknown;
  options?: { headers?: Record<string, string> };
}

let sent: Sent[] = [];

beforeEach(() => {
  sent = [];
  (globalThis as any).window = {
    __QM__: {
      invoke: (cmd: string, args: unknown, options?: Sent["options"]) => {
        sent.push({ cmd, args, options });
        return Promise.resolve(null);
      },
      listen: () => () => {},
    },
  };
});

afterEach(() => {
  delete (globalThis as any).window;
});

describe("argument rules", () => {
  const cases: [string, () => Promise<unknown>, string, unknown][] = [
    ["empty Secret Key is null", () => api.unlockWithPassword("pw", ""), "unlock_with_password", { password: "pw", secretKey: null }],
    ["typed Secret Key is sent", () => api.unlockWithPassword("pw", "QM1-X"), "unlock_with_password", { password: "pw", secretKey: "QM1-X" }],
    ["recover empties to null", () => api.recover("code", "new", ""), "recover", { recoveryCode: "code", newPassword: "new", secretKey: null }],
    ["listItems without type", () => api.listItems(), "list_items", { itemType: null }],
    ["listItems keeps an empty type", () => api.listItems(""), "list_items", { itemType: "" }],
    ["repoRun with only the operation", () => api.repoRun("fetch"), "repo_run", { op: "fetch", ids: null, root: null }],
    ["repoRun with an empty root", () => api.repoRun("clone", ["a"], ""), "repo_run", { op: "clone", ids: ["a"], root: null }],
    ["webAppSave without an id", () => api.webAppSave({ name: "n", url: "https://a" }), "webapp_save", { name: "n", url: "https://a", id: null }],
    ["quotaRefresh without arguments", () => api.quotaRefresh(), "quota_refresh", { ids: [], interactive: false }],
    ["syncConnect with an empty invite", () => api.syncConnect({ email: "e", password: "p", inviteCode: "", mode: "login" }), "sync_connect", { email: "e", password: "p", inviteCode: null, mode: "login" }],
    ["syncLoginNewDevice unchanged", () => api.syncLoginNewDevice({ email: "e", password: "", secretKey: "k" }), "sync_login_new_device", { email: "e", password: "", secretKey: "k" }],
    ["adminCreateInvite with an empty note", () => api.adminCreateInvite(""), "admin_create_invite", { note: null }],
    ["adminUpdateUser with one member", () => api.adminUpdateUser("u", { disabled: true }), "admin_update_user", { id: "u", disabled: true, quotaBytes: null }],
    ["repoSetLocal keeps an empty path", () => api.repoSetLocal("r", { localPath: "" }), "repo_set_local", { id: "r", localPath: "", autoPull: null, hidden: null }],
    ["sshImport empties and missings", () => api.sshImport({ pem: "x", passphrase: "", name: "", groupId: "" }), "ssh_import", { path: null, pem: "x", passphrase: null, name: null, groupId: null }],
    ["sshGenerate empties to null", () => api.sshGenerate("k", "", ""), "ssh_generate", { name: "k", comment: null, groupId: null }],
    ["sshExport without passphrase", () => api.sshExport("id", "/p", ""), "ssh_export", { id: "id", path: "/p", passphrase: null }],
    ["noteEntrySave without password", () => api.noteEntrySave("n", { id: null }), "note_entry_save", { id: "n", entry: { id: null }, password: null }],
    ["createVault with e-mail null", () => api.createVault("pw", null, true), "create_vault", { password: "pw", email: null, withRecoveryCode: true }],
    ["updateSettings calls the _cmd command", () => api.updateSettings({ auto_lock_minutes: 5 }), "update_settings_cmd", { patch: { auto_lock_minutes: 5 } }],
    ["agentInfo calls ssh_agent_info", () => api.agentInfo(), "ssh_agent_info", {}],
    ["confirmAnswer calls ssh_confirm_answer", () => api.confirmAnswer(3, "once"), "ssh_confirm_answer", { id: 3, answer: "once" }],
    ["webAppManager calls webapp_manager", () => api.webAppManager(), "webapp_manager", {}],
  ];
  it.each(cases)("%s", async (_name, call, cmd, args) => {
    await call();
    expect(sent).toEqual([{ cmd, args, options: undefined }]);
  });

  it("sends the saved copy as a raw body with the encoded name", async () => {
    const bytes = new Uint8Array([1, 2, 3]);
    await api.fileSaveCopy(bytes, "证件 1.jpg");
    expect(sent[0].cmd).toBe("file_save_copy");
    expect(sent[0].args).toBe(bytes);
    expect(sent[0].options).toEqual({ headers: { "x-qm-name": "%E8%AF%81%E4%BB%B6%201.jpg" } });
  });

  it("has one method per command", () => {
    expect(Object.keys(api)).toHaveLength(156);
  });
});

describe("failures", () => {
  it.each([
    ["command error", { code: "locked", message: "保险库已锁定" }, "保险库已锁定", "locked"],
    ["plain text", "Command x not found", "Command x not found", undefined],
    ["an Error", new Error("boom"), "boom", undefined],
  ])("%s", (_name, failure, message, code) => {
    expect(errorMessage(failure)).toBe(message);
    expect(errorCode(failure)).toBe(code);
  });

  it("rejects with a text when the page has no bridge", async () => {
    delete (globalThis as any).window.__QM__;
    await expect(callCommand("status")).rejects.toBe("这个页面没有连接到 Quivermarsh");
  });
});
