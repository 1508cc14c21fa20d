import { describe, expect, it } from "vitest";
import { calendarLabel, calendarText, monthWeeks, movedDay } from "../../src/lib/calendar";

describe("monthWeeks", () => {
  it.each([
    // year, month (from 0), the first cell, the month's first day's column, the last cell
    ["a month starting on Monday", 2026, 5, "2026-06-01", 0, "2026-07-12"],
    ["a month starting on Sunday", 2026, 2, "2026-02-23", 6, "2026-04-05"],
    ["a leap February", 2024, 1, "2024-01-29", 3, "2024-03-10"],
    ["a December running into January", 2026, 11, "2026-11-30", 1, "2027-01-10"],
  ])("%s", (_name, year, month, firstCell, firstColumn, lastCell) => {
    const weeks = monthWeeks(year, month);
    const days = weeks.flat();
    expect(weeks.map((w) => w.length)).toEqual([7, 7, 7, 7, 7, 7]);
    expect(days[0].text).toBe(firstCell);
    expect(days[days.length - 1].text).toBe(lastCell);
    expect(days.findIndex((d) => d.inMonth)).toBe(firstColumn);
    const inMonth = days.filter((d) => d.inMonth).map((d) => d.date.getDate());
    expect(inMonth).toEqual(Array.from({ length: new Date(year, month + 1, 0).getDate() }, (_, i) => i + 1));
    // Every cell is the day after the one before it, also across the change of summer time.
    for (let i = 1; i < days.length; i++)
      expect(days[i].date.getTime() - days[i - 1].date.getTime()).toBeGreaterThan(22 * 3_600_000);
  });
});

describe("calendar texts", () => {
  it.each([
    ["2026-03-05", "2026年3月5日"],
    ["2024-02-29", "2024年2月29日"],
    ["2025-02-29", null],
    ["2026-3-5", null],
    ["", null],
  ])("%s shows as %s", (text, label) => {
    expect(calendarLabel(text)).toBe(label);
  });

  it("stores a day with padded year, month and day", () => {
    expect(calendarText(new Date(2026, 0, 7))).toBe("2026-01-07");
    expect(calendarText(new Date(2026, 11, 31))).toBe("2026-12-31");
  });
});

describe("movedDay", () => {
  it.each([
    ["2026-03-01", "ArrowLeft", "2026-02-28"],
    ["2026-12-31", "ArrowRight", "2027-01-01"],
    ["2026-03-03", "ArrowUp", "2026-02-24"],
    ["2026-02-25", "ArrowDown", "2026-03-04"],
    ["2026-03-31", "PageUp", "2026-02-28"],
    ["2024-01-31", "PageDown", "2024-02-29"],
    ["2026-01-15", "PageUp", "2025-12-15"],
  ])("%s with %s goes to %s", (from, key, to) => {
    const [y, m, d] = from.split("-").map(Number);
    expect(calendarText(movedDay(new Date(y, m - 1, d), key)!)).toBe(to);
  });

  it("leaves other keys to the buttons", () => {
    expect(movedDay(new Date(2026, 0, 1), "Enter")).toBeNull();
  });
});
