import { describe, expect, it } from "vitest";
import type { AgentInfo, SshMode } from "../../src/api/types";
import {
  deleteKeyText, keyFileOf, leaveFilesText, modeChangeAsks, modeChangeToast, offerOrder, scannedName,
  scannedUsable, shortFingerprint, shortSshPath,
} from "../../src/lib/ssh";

function agentInfo(mode: SshMode, offered: string[], files: AgentInfo["files"] = null): AgentInfo {
  return {
    mode,
    running: true,
    error: null,
    service_conflict: false,
    endpoint: "/run/user/1000/quivermarsh/agent.sock",
    platform: "unix",
    setup: { configured: false, config_path: null, snippet: null, git_ssh_command: null },
    group: null,
    offered: offered.map((id) => ({ id, name: id, fingerprint: "SHA256:x", from_group: false, confirm: true })),
    too_many: false,
    recent: [],
    persist: false,
    cache: null,
    files,
  };
}

describe("SSH page rules", () => {
  it.each([
    ["a key file below the home", "/home/ann/.ssh/id_ed25519", "~/.ssh/id_ed25519"],
    ["the first .ssh folder only", "/home/ann/.ssh/keys/.ssh/id_rsa", "~/.ssh/keys/.ssh/id_rsa"],
    ["backslashes become slashes", "C:\\Users\\ann\\.ssh\\id_ed25519", "~/.ssh/id_ed25519"],
    ["a name that only starts like the folder", "/home/ann/.sshx/id", "/home/ann/.sshx/id"],
    ["a folder named .ssh at the very end", "/home/ann/.ssh", "/home/ann/.ssh"],
    ["a relative path", ".ssh/config", "~/.ssh/config"],
    ["elsewhere", "/tmp/export/deploy", "/tmp/export/deploy"],
  ])("short path: %s", (_name, path, shown) => {
    expect(shortSshPath(path)).toBe(shown);
  });

  it.each([
    ["the prefix goes", "SHA256:abcdefghijklmnopqrstuvwxyz", "abcdefghijkl…"],
    ["a short value stays whole", "SHA256:abc", "abc…"],
    ["no prefix", "MD5:aa:bb:cc:dd", "MD5:aa:bb:cc…"],
  ])("fingerprint: %s", (_name, fingerprint, shown) => {
    expect(shortFingerprint(fingerprint)).toBe(shown);
  });

  it.each([
    ["the first offered key", "agent", "a", 1],
    ["a later one", "files", "c", 3],
    ["a key not offered", "agent", "z", 0],
    ["every key while nothing is offered", "off", "a", 0],
  ] as const)("offer order: %s", (_name, mode, id, order) => {
    expect(offerOrder(agentInfo(mode, ["a", "b", "c"]), id)).toBe(order);
  });

  it("offer order is unknown before the agent's state", () => {
    expect(offerOrder(null, "a")).toBe(0);
  });

  it.each([
    ["agent", "off", false],
    ["off", "agent", false],
    ["agent", "files", true],
    ["off", "files", true],
    ["files", "agent", true],
    ["files", "off", true],
    ["files", "files", false],
  ] as const)("mode change from %s to %s asks: %s", (from, to, asks) => {
    expect(modeChangeAsks(from, to)).toBe(asks);
  });

  it("the key file of a key is known only in the mode files", () => {
    const files = {
      files: [{ path: "/h/.ssh/id_ed25519", key_id: "a", name: "a", default_path: true, exists: true }],
      backups: [],
      config_block: true,
      config_path: "/h/.ssh/config",
      problems: [],
    };
    expect(keyFileOf(agentInfo("files", ["a"], files), "a")?.path).toBe("/h/.ssh/id_ed25519");
    expect(keyFileOf(agentInfo("files", ["a"], files), "b")).toBeNull();
    expect(keyFileOf(agentInfo("agent", ["a"], files), "a")).toBeNull();
  });

  it.each([
    ["with backups", 2, 1, "切换为“SSH Agent”后，Quivermarsh 写进 ~/.ssh 的 2 个私钥文件和 config 里的那一段会删除，原来的 1 个文件放回原处。写入后被改动过的文件不会删除。"],
    ["without backups", 3, 0, "切换为“SSH Agent”后，Quivermarsh 写进 ~/.ssh 的 3 个私钥文件和 config 里的那一段会删除。写入后被改动过的文件不会删除。"],
  ])("leaving the key files: %s", (_name, files, backups, text) => {
    expect(leaveFilesText("SSH Agent", files, backups)).toBe(text);
  });

  it.each([
    ["off", [], { warning: false, title: "已停止向 ssh 提供私钥" }],
    ["files", [], { warning: false, title: "已切换为私钥文件" }],
    ["agent", ["/h/.ssh/id_rsa: kept", "/h/.ssh/config: kept"], {
      warning: true,
      title: "已切换为 SSH Agent，有文件没能清理",
      description: "/h/.ssh/id_rsa: kept\n/h/.ssh/config: kept",
    }],
  ] as const)("mode change toast: %s", (mode, left, told) => {
    expect(modeChangeToast(mode, [...left])).toEqual(told);
  });

  it.each([
    ["nothing on disk", null, false, "私钥会移到回收站，之后可以恢复。删除后不再提供给 ssh。"],
    ["a key file", "/h/.ssh/id_ed25519", false, "私钥会移到回收站，之后可以恢复。删除后不再提供给 ssh，~/.ssh/id_ed25519 会被删除。"],
    ["a key file and an export", "/h/.ssh/id_ed25519", true, "私钥会移到回收站，之后可以恢复。删除后不再提供给 ssh，~/.ssh/id_ed25519 会被删除；手动导出到磁盘的文件不会删除。"],
  ])("delete question: %s", (_name, file, exported, text) => {
    expect(deleteKeyText(file, exported)).toBe(text);
  });

  it.each([
    ["its comment", { comment: " ann@laptop ", file_name: "id_ed25519" }, "ann@laptop"],
    ["else its file name", { comment: "  ", file_name: "id_ed25519" }, "id_ed25519"],
    ["no comment at all", { comment: null, file_name: "id_rsa" }, "id_rsa"],
  ])("scanned key's name: %s", (_name, entry, name) => {
    expect(scannedName(entry)).toBe(name);
  });

  it.each([
    ["readable and new", null, null, true],
    ["with a problem", "不是私钥", null, false],
    ["already stored", null, "deploy", false],
  ])("scanned key usable: %s", (_name, problem, imported, usable) => {
    expect(scannedUsable({ problem, imported_as: imported })).toBe(usable);
  });
});
