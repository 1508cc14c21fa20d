import { describe, expect, it } from "vitest";
import { recoveryCodeText } from "../../src/lib/recoveryCode";
import { newMasterPasswordRefusal } from "../../src/lib/password";

const kZeros = "0000-0000-0000-0000-0000-0000-0000-0000";
const kCode = "ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345-6789";

describe("recoveryCodeText", () => {
  it.each([
    [kCode, kCode],
    ["abcdefghjkmnpqrstvwxyz0123456789", kCode],
    [" abcd efgh\tjkmn\npqrs\u3000tvwx\u00a0yz01-2345 - 6789 ", kCode],
    ["0".repeat(32), kZeros],
    ["OOOO-oooo-0000-0000-0000-0000-0000-0000", kZeros],
    ["IIII-LLLL-llll-iiii-0000-0000-0000-0000", "1111-1111-1111-1111-0000-0000-0000-0000"],
    ["0".repeat(31), null],
    ["0".repeat(33), null],
    ["", null],
    ["UUUU-0000-0000-0000-0000-0000-0000-0000", null],
    ["０000-0000-0000-0000-0000-0000-0000-0000", null],
    ["QM1-ABCDEF-GHJKM-NPQRS-TVWXY-Z0123", null],
  ])("%j → %j", (typed, shown) => {
    expect(recoveryCodeText(typed)).toBe(shown);
  });
});

describe("newMasterPasswordRefusal", () => {
  it.each([
    ["short pass", "short pass", null],
    ["123456789", "123456789", { field: "password", text: "主密码至少 10 个字符" }],
    ["密码密码密码密码密码", "密码密码密码密码密码", null],
    ["long enough", "long enougH", { field: "confirm", text: "两次输入的主密码不一致" }],
  ])("%j / %j", (password, confirm, refusal) => {
    expect(newMasterPasswordRefusal(password, confirm)).toEqual(refusal);
  });
});
