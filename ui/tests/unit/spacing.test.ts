import { describe, expect, it } from "vitest";
import { spaced } from "../../src/lib/spacing";

describe("spaced", () => {
  it.each([
    ["a Latin value after Chinese", spaced`搜索${"API Keys"}`, "搜索 API Keys"],
    ["a Latin value inside Chinese", spaced`按${"OpenAI"}约定`, "按 OpenAI 约定"],
    ["a Latin value before Chinese", spaced`${"Key"}不能为空`, "Key 不能为空"],
    ["a Chinese value", spaced`还没有${"笔记"}`, "还没有笔记"],
    ["a number in a date", spaced`${12}月${18}日`, "12月18日"],
    ["a value after punctuation", spaced`已切换为“${"SSH Agent"}”`, "已切换为“SSH Agent”"],
    ["a value with its own space", spaced`搜索 ${"API Keys"}`, "搜索 API Keys"],
    ["an empty value", spaced`已复制${""}`, "已复制"],
  ])("%s", (_, text, expected) => {
    expect(text).toBe(expected);
  });
});
