// Event listening for views: the subscription is removed when the view goes away, also when it
// became ready only after that.
import { useCallback, useEffect, useRef } from "react";
import { listenEvent } from "../api/bridge";
import type { EventName, PayloadOf } from "../api/events";

// The payload's type is the event's own, from the event map. A notice aimed at this window that
// arrived before the view listened reaches it when it starts listening, with its age.
export function useEvent<E extends EventName>(
  name: E,
  handler: (payload: PayloadOf<E>, ageMs: number) => void,
): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let gone = false;
    let remove: (() => void) | null = null;
    listenEvent(name, (payload, ageMs) => {
      if (!gone) latest.current(payload, ageMs);
    }).then((unlisten) => {
      if (gone) unlisten();
      else remove = unlisten;
    });
    return () => {
      gone = true;
      remove?.();
    };
  }, [name]);
}

export type LoadResult<T> = { ok: true; value: T } | { ok: false; error: unknown };

// Runs a load whose answer is dropped when a newer load started or the view went away. The
// function is the same for the view's whole life.
export function useLatestLoad() {
  const generation = useRef(0);
  useEffect(() => {
    const counter = generation;
    return () => {
      counter.current++;
    };
  }, []);
  return useCallback(<T,>(load: () => Promise<T>, onDone: (r: LoadResult<T>) => void) => {
    const mine = ++generation.current;
    load().then(
      (value) => mine === generation.current && onDone({ ok: true, value }),
      (error) => mine === generation.current && onDone({ ok: false, error }),
    );
  }, []);
}
