// The timing of a revealed secret: shown for ten seconds, counted down once a second.

export const kRevealSecs = 10;

export const kMaskedText = "•".repeat(24);

export const kMaskedTextarea = "内容已隐藏，点“显示”查看";

// The seconds left of a reveal that started at the given time, 0 once it is over.
export function revealSecsLeft(startedAt: number, now: number): number {
  const left = kRevealSecs - Math.floor((now - startedAt) / 1000);
  return Math.max(0, Math.min(kRevealSecs, left));
}

// The width of the bar under a revealed secret, from 1 (full) down to 0.
export function revealBarFraction(startedAt: number, now: number): number {
  return Math.max(0, Math.min(1, 1 - (now - startedAt) / (kRevealSecs * 1000)));
}
