// One revealed secret of a view: shown for ten seconds with a countdown, one at a time, dropped
// when the vault locks and when the view goes away.
import { useCallback, useEffect, useState } from "react";
import { call } from "../../api/commands";
import { revealSecsLeft } from "../../lib/reveal";
import { useEvent } from "../../stores/useEvent";

export interface Revealed {
  key: string;
  value: string;
  at: number;
}

export function useReveal() {
  const [revealed, setRevealed] = useState<Revealed | null>(null);
  const [now, setNow] = useState(Date.now());

  useEffect(() => {
    if (!revealed) return;
    const timer = window.setInterval(() => {
      const t = Date.now();
      if (revealSecsLeft(revealed.at, t) === 0) setRevealed(null);
      else setNow(t);
    }, 100);
    return () => window.clearInterval(timer);
  }, [revealed]);

  useEvent("vault-changed", () => {
    call("status").then(
      (s) => !s.unlocked && setRevealed(null),
      () => setRevealed(null),
    );
  });

  const show = useCallback((key: string, value: string) => {
    const at = Date.now();
    setNow(at);
    setRevealed({ key, value, at });
  }, []);
  const hide = useCallback((key?: string) => {
    setRevealed((r) => (key === undefined || r?.key === key ? null : r));
  }, []);

  return { revealed, now, show, hide };
}
