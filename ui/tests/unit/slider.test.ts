import { describe, expect, it } from "vitest";
import { sliderKeyTarget, sliderSnap } from "../../src/lib/slider";

describe("sliderSnap", () => {
  it.each([
    // value, min, max, step, snapped
    ["a whole step", 20, 8, 64, 1, 20],
    ["between steps, to the nearer", 20.6, 8, 64, 1, 21],
    ["below the range", 3, 8, 64, 1, 8],
    ["above the range", 90, 8, 64, 1, 64],
    ["a decimal step without float noise", 0.1 + 0.05 * 7, 0.1, 0.9, 0.05, 0.45],
    ["a fine step from a decimal minimum", 0.0551, 0.02, 0.12, 0.005, 0.055],
  ])("%s", (_name, value, min, max, step, snapped) => {
    expect(sliderSnap(value, min, max, step)).toBe(snapped);
  });
});

describe("sliderKeyTarget", () => {
  it.each([
    ["ArrowRight", 21],
    ["ArrowUp", 21],
    ["ArrowLeft", 19],
    ["ArrowDown", 19],
    ["PageUp", 20 + 5.6],
    ["PageDown", 20 - 5.6],
    ["Home", 8],
    ["End", 64],
    ["Enter", null],
    ["a", null],
  ])("%s", (key, target) => {
    const got = sliderKeyTarget(key, 20, 8, 64, 1);
    if (target === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(target);
  });
});
