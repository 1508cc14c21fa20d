import { describe, expect, it } from "vitest";
import { programLabel, secondsLeft } from "../../src/lib/confirm";

describe("confirmation window texts", () => {
  it.each([
    ["the application first", { app: "Code", commands: ["git", "ssh"] }, "Code"],
    ["else the outermost command", { app: null, commands: ["git", "ssh"] }, "git"],
    ["else unknown", { app: null, commands: [] }, "未知程序"],
  ])("program: %s", (_name, request, label) => {
    expect(programLabel(request)).toBe(label);
  });

  it.each([
    ["a full minute", 60_000, 60],
    ["a part of a second counts whole", 59_001, 60],
    ["exactly ten", 10_000, 10],
    ["just past the deadline", -1, 0],
    ["long past it", -90_000, 0],
  ])("countdown: %s", (_name, remaining, seconds) => {
    expect(secondsLeft(1_000_000 + remaining, 1_000_000)).toBe(seconds);
  });
});
