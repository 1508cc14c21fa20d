import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { callCommand } from "../../src/api/bridge";
import { call, saveFileCopy } from "../../src/api/commands";
import { errorCode, errorMessage } from "../../src/api/errors";

interface Sent {
  cmd: string;
  args: unknown;
  options?: { headers?: Record<string, string> };
}

interface PageGlobals {
  window?: { __QM__?: unknown };
}
const page = globalThis as PageGlobals;

let sent: Sent[] = [];

beforeEach(() => {
  sent = [];
  page.window = {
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
  delete page.window;
});

describe("calls", () => {
  const cases: [string, () => Promise<unknown>, string, unknown][] = [
    ["a command without arguments sends an empty object", () => call("status"), "status", {}],
    ["optional arguments go out as null", () => call("unlock_with_password", { password: "pw", secretKey: null }), "unlock_with_password", { password: "pw", secretKey: null }],
    ["an empty type is sent unchanged", () => call("list_items", { itemType: "" }), "list_items", { itemType: "" }],
    ["nested records keep their members", () => call("note_entry_save", { id: "n", entry: { id: null, title: "t", username: "", url: "", notes: "" }, password: { kind: "generate" } }), "note_entry_save", { id: "n", entry: { id: null, title: "t", username: "", url: "", notes: "" }, password: { kind: "generate" } }],
    ["the settings patch goes to the _cmd command", () => call("update_settings_cmd", { patch: { auto_lock_minutes: 5 } }), "update_settings_cmd", { patch: { auto_lock_minutes: 5 } }],
  ];
  it.each(cases)("%s", async (_name, send, cmd, args) => {
    await send();
    expect(sent).toEqual([{ cmd, args, options: undefined }]);
  });

  it("sends the saved copy as a raw body with the encoded name", async () => {
    const bytes = new Uint8Array([1, 2, 3]);
    await saveFileCopy(bytes, "证件 1.jpg");
    expect(sent[0].cmd).toBe("file_save_copy");
    expect(sent[0].args).toBe(bytes);
    expect(sent[0].options).toEqual({ headers: { "x-qm-name": "%E8%AF%81%E4%BB%B6%201.jpg" } });
  });
});

// Never run: each line is a mistake the type check must refuse (an unused directive fails it).
export function refusedByTheTypeCheck() {
  // @ts-expect-error a command the back end does not answer
  call("repo_import");
  // @ts-expect-error an argument under a name the command does not read
  call("get_item", { itemId: "x" });
  // @ts-expect-error a missing argument
  call("copy_field", { id: "x" });
  // @ts-expect-error a wrong argument type
  call("set_biometric", { enabled: "yes" });
  // @ts-expect-error the raw-byte command takes no argument object
  call("file_save_copy", {});
  // @ts-expect-error an error code the back end does not have
  if (errorCode(null) === "canceled") return;
  // @ts-expect-error an answer read as the wrong type
  call("status").then((s) => s.unlocked.toUpperCase());
}

describe("failures", () => {
  it.each([
    ["command error", { code: "locked", message: "保险库已锁定" }, "保险库已锁定", "locked"],
    ["unknown code", { code: "gone", message: "没了" }, "没了", undefined],
    ["plain text", "Command x not found", "Command x not found", undefined],
    ["an Error", new Error("boom"), "boom", undefined],
  ])("%s", (_name, failure, message, code) => {
    expect(errorMessage(failure)).toBe(message);
    expect(errorCode(failure)).toBe(code);
  });

  it("rejects with a text when the page has no bridge", async () => {
    delete page.window?.__QM__;
    await expect(callCommand("status")).rejects.toBe("这个页面没有连接到 Quivermarsh");
  });
});
