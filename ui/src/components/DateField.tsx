// A calendar day chosen from a month view, shown in the interface's Chinese form and stored as
// year-month-day text ("" for none). The arrow keys move by day and week, Page Up and Page Down
// by month, Enter chooses.
import * as Popover from "@radix-ui/react-popover";
import { CalendarDays, ChevronLeft, ChevronRight } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";
import { calendarLabel, calendarText, kWeekdayHeads, monthLabel, monthWeeks, movedDay } from "../lib/calendar";
import { parseCalendarDate } from "../lib/format";
import { useEditedBy } from "./dialogEdits";
import { useEscapableOpen } from "./escape";
import "./DateField.css";

export function DateField(props: {
  value: string;
  onChange: (value: string) => void;
  id?: string;
  label?: string;
  placeholder?: string;
}) {
  const [open, setOpen] = useEscapableOpen();
  const onChange = useEditedBy(props.onChange);
  const [cursor, setCursor] = useState(() => parseCalendarDate(props.value) ?? new Date());
  const grid = useRef<HTMLDivElement>(null);
  const shown = calendarLabel(props.value);
  const today = calendarText(new Date());
  const cursorText = calendarText(cursor);

  const focusDay = (text: string) =>
    requestAnimationFrame(() => grid.current?.querySelector<HTMLButtonElement>(`[data-day="${text}"]`)?.focus());
  const moveTo = (date: Date) => {
    setCursor(date);
    focusDay(calendarText(date));
  };
  const choose = (text: string) => {
    onChange(text);
    setOpen(false);
  };
  const onKey = (e: KeyboardEvent) => {
    const next = movedDay(cursor, e.key);
    if (!next) return;
    e.preventDefault();
    moveTo(next);
  };
  const shiftMonth = (by: number) =>
    setCursor((c) => new Date(c.getFullYear(), c.getMonth() + by, Math.min(c.getDate(), 28)));

  return (
    <Popover.Root
      open={open}
      onOpenChange={(o) => {
        if (o) setCursor(parseCalendarDate(props.value) ?? new Date());
        setOpen(o);
      }}
    >
      <Popover.Trigger id={props.id} className="select date-field" aria-label={props.label}>
        <span className="select-value" data-placeholder={shown ? undefined : ""}>
          {shown ?? props.placeholder ?? "选择日期"}
        </span>
        <CalendarDays size={14} className="select-icon" />
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content
          className="calendar"
          sideOffset={4}
          collisionPadding={8}
          align="start"
          onOpenAutoFocus={(e) => {
            e.preventDefault();
            focusDay(cursorText);
          }}
        >
          <div className="calendar-head">
            <button type="button" className="icon-btn" aria-label="上个月" onClick={() => shiftMonth(-1)}>
              <ChevronLeft size={15} />
            </button>
            <span className="calendar-month" aria-live="polite">
              {monthLabel(cursor.getFullYear(), cursor.getMonth())}
            </span>
            <button type="button" className="icon-btn" aria-label="下个月" onClick={() => shiftMonth(1)}>
              <ChevronRight size={15} />
            </button>
          </div>
          <div className="calendar-grid" role="grid" ref={grid} onKeyDown={onKey}>
            <div className="calendar-week" role="row">
              {kWeekdayHeads.map((h) => (
                <span key={h} className="calendar-weekday" role="columnheader" aria-label={"星期" + h}>
                  {h}
                </span>
              ))}
            </div>
            {monthWeeks(cursor.getFullYear(), cursor.getMonth()).map((week) => (
              <div key={week[0].text} className="calendar-week" role="row">
                {week.map((day) => (
                  <button
                    key={day.text}
                    type="button"
                    role="gridcell"
                    data-day={day.text}
                    tabIndex={day.text === cursorText ? 0 : -1}
                    aria-label={calendarLabel(day.text) ?? day.text}
                    aria-selected={day.text === props.value}
                    className={
                      "calendar-day" +
                      (day.inMonth ? "" : " outside") +
                      (day.text === today ? " today" : "") +
                      (day.text === props.value ? " chosen" : "")
                    }
                    onClick={() => choose(day.text)}
                  >
                    {day.date.getDate()}
                  </button>
                ))}
              </div>
            ))}
          </div>
          <div className="calendar-foot">
            <button type="button" className="btn btn-outline btn-sm" onClick={() => choose(today)}>
              今天
            </button>
            {props.value !== "" && (
              <button type="button" className="btn btn-outline btn-sm" onClick={() => choose("")}>
                清除
              </button>
            )}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
