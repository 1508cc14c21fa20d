// The interface's own slider, drawn in the design instead of the engine's range input. The
// keyboard moves it as a slider is expected to move (arrows by one step, Page Up and Page Down by
// a tenth of the range, Home and End to the ends), and a press or a drag on the track sets it.
import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import { sliderKeyTarget, sliderSnap } from "../lib/slider";
import { useEditedBy } from "./dialogEdits";
import "./Slider.css";

export function Slider(props: {
  value: number;
  min: number;
  max: number;
  step: number;
  onValueChange: (v: number) => void;
  label: string;
  // What a screen reader says in place of the bare number, such as "45%".
  valueText?: string;
  disabled?: boolean;
}) {
  const track = useRef<HTMLDivElement>(null);
  const onValueChange = useEditedBy(props.onValueChange);
  const { min, max, step, value } = props;
  const fraction = max > min ? (Math.min(max, Math.max(min, value)) - min) / (max - min) : 0;

  const moveTo = (target: number) => {
    const next = sliderSnap(target, min, max, step);
    if (next !== value) onValueChange(next);
  };
  const moveToPointer = (clientX: number) => {
    const box = track.current?.getBoundingClientRect();
    if (!box || box.width === 0) return;
    moveTo(min + ((clientX - box.left) / box.width) * (max - min));
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (props.disabled) return;
    const target = sliderKeyTarget(e.key, value, min, max, step);
    if (target === null) return;
    e.preventDefault();
    moveTo(target);
  };
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (props.disabled || e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    e.currentTarget.focus();
    moveToPointer(e.clientX);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (e.currentTarget.hasPointerCapture(e.pointerId)) moveToPointer(e.clientX);
  };

  return (
    <div
      ref={track}
      className="slider"
      role="slider"
      tabIndex={props.disabled ? -1 : 0}
      aria-label={props.label}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-valuenow={value}
      aria-valuetext={props.valueText}
      aria-orientation="horizontal"
      aria-disabled={props.disabled || undefined}
      data-disabled={props.disabled || undefined}
      onKeyDown={onKeyDown}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
    >
      <span className="slider-track">
        <span className="slider-range" style={{ width: `${fraction * 100}%` }} />
      </span>
      <span className="slider-thumb" style={{ left: `${fraction * 100}%` }} />
    </div>
  );
}
