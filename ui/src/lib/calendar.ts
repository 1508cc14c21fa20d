// The month view of the date field: the weeks shown for a month, the year-month-day text a
// chosen day is stored as, and the Chinese form the interface shows dates in.
import { parseCalendarDate } from "./format";

export interface CalendarDay {
  date: Date;
  text: string;
  inMonth: boolean;
}

// The stored form of a day: four-digit year, two-digit month and day.
export function calendarText(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// The shown form of a stored day ("2026年3月5日"), or null when the text is no calendar day.
export function calendarLabel(text: string): string | null {
  const date = parseCalendarDate(text);
  return date ? `${date.getFullYear()}年${date.getMonth() + 1}月${date.getDate()}日` : null;
}

export function monthLabel(year: number, month: number): string {
  return `${year}年${month + 1}月`;
}

// The weekday heads of the month view, which starts its weeks on Monday.
export const kWeekdayHeads = ["一", "二", "三", "四", "五", "六", "日"];

// Six whole weeks, Monday first, holding every day of the month (month counted from 0) and the
// days of the months before and after that fill its first and last weeks.
export function monthWeeks(year: number, month: number): CalendarDay[][] {
  const first = new Date(year, month, 1);
  const back = (first.getDay() + 6) % 7;
  const weeks: CalendarDay[][] = [];
  for (let w = 0; w < 6; w++) {
    const week: CalendarDay[] = [];
    for (let d = 0; d < 7; d++) {
      const date = new Date(year, month, 1 - back + w * 7 + d);
      week.push({ date, text: calendarText(date), inMonth: date.getMonth() === month });
    }
    weeks.push(week);
  }
  return weeks;
}

// The day a key moves the month view's focus to: a day or a week either way, or the same day of
// the month before or after (the last day of a shorter month).
export function movedDay(date: Date, key: string): Date | null {
  const [y, m, d] = [date.getFullYear(), date.getMonth(), date.getDate()];
  const shiftMonth = (by: number) => {
    const last = new Date(y, m + by + 1, 0).getDate();
    return new Date(y, m + by, Math.min(d, last));
  };
  switch (key) {
    case "ArrowLeft":
      return new Date(y, m, d - 1);
    case "ArrowRight":
      return new Date(y, m, d + 1);
    case "ArrowUp":
      return new Date(y, m, d - 7);
    case "ArrowDown":
      return new Date(y, m, d + 7);
    case "PageUp":
      return shiftMonth(-1);
    case "PageDown":
      return shiftMonth(1);
    default:
      return null;
  }
}
