// The one countdown of revealed secrets: a value asked of the back end is shown for ten seconds
// with its countdown, one at a time per view, and dropped when the time is up, when it is hidden,
// when the vault locks and when the view goes away.
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../api/commands";
import { errorMessage } from "../api/errors";
import { revealSecsLeft } from "../lib/reveal";
import { useEvent } from "../stores/useEvent";

export interface Revealed {
  key: string;
  value: string;
  at: number;
}

export interface Reveal {
  revealed: Revealed | null;
  // The time the countdown was last drawn at.
  now: number;
  // The revealed value of the key, or null.
  shownOf: (key: string) => Revealed | null;
  // Hides the key's value when shown; else asks for it and shows it (a failure is a toast).
  toggle: (key: string, load: () => Promise<string>) => void;
  // Hides the key's value, or whatever is shown.
  hide: (key?: string) => void;
}

export function useReveal(): Reveal {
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

  const hide = useCallback((key?: string) => {
    setRevealed((r) => (key === undefined || r?.key === key ? null : r));
  }, []);

  const toggle = useCallback(
    (key: string, load: () => Promise<string>) => {
      if (revealed?.key === key) {
        setRevealed(null);
        return;
      }
      load().then(
        (value) => {
          const at = Date.now();
          setNow(at);
          setRevealed({ key, value, at });
        },
        (e) => toast.error(errorMessage(e)),
      );
    },
    [revealed],
  );

  const shownOf = (key: string) => (revealed?.key === key ? revealed : null);
  return { revealed, now, shownOf, toggle, hide };
}
