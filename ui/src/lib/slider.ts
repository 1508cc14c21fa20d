// The arithmetic of the interface's slider: its step grid and its keys.

// The value on the step grid from `min`, inside the range, without the float noise of the sums.
export function sliderSnap(value: number, min: number, max: number, step: number): number {
  const decimals = (String(step).split(".")[1] ?? "").length;
  const snapped = Number((min + Math.round((value - min) / step) * step).toFixed(decimals));
  return Math.min(max, Math.max(min, snapped));
}

// Where a key moves the value; nothing for a key the slider leaves alone.
export function sliderKeyTarget(key: string, value: number, min: number, max: number, step: number): number | null {
  const page = Math.max(step, (max - min) / 10);
  switch (key) {
    case "ArrowRight":
    case "ArrowUp":
      return value + step;
    case "ArrowLeft":
    case "ArrowDown":
      return value - step;
    case "PageUp":
      return value + page;
    case "PageDown":
      return value - page;
    case "Home":
      return min;
    case "End":
      return max;
    default:
      return null;
  }
}
