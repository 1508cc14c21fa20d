// ThumbnailCache: the thumbnails of the files page as object URLs, fetched once per item version
// and generation. A new generation ("files-changed", "file-verified") fetches every shown
// thumbnail again, since a sensitive file's comes blurred until the user is verified.
import { useEffect, useState, useSyncExternalStore } from "react";
import { call } from "../../api/commands";

interface Entry {
  key: string; // the item's version
  url: string | null;
  gen: number; // the generation of the answer shown, -1 before the first
  pending: string | null; // the key of the request on its way
}

export class ThumbnailCache {
  private entries = new Map<string, Entry>();
  private listeners = new Set<() => void>();
  gen = 0;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private tell() {
    for (const l of this.listeners) l();
  }

  // The URL, null when there is none, or "unknown" before the first answer.
  peek(id: string): string | null | "unknown" {
    const e = this.entries.get(id);
    return !e || e.gen < 0 ? "unknown" : e.url;
  }

  ensure(id: string, version: string) {
    const request = `${version}#${this.gen}`;
    const e = this.entries.get(id);
    if (e && (e.pending === request || (e.pending === null && e.key === version && e.gen === this.gen)))
      return;
    const gen = this.gen;
    this.entries.set(id, { key: e?.key ?? version, url: e?.url ?? null, gen: e?.gen ?? -1, pending: request });
    const done = (url: string | null) => {
      const now = this.entries.get(id);
      if (!now || now.pending !== request) {
        if (url) URL.revokeObjectURL(url);
        return;
      }
      if (now.url && now.url !== url) URL.revokeObjectURL(now.url);
      this.entries.set(id, { key: version, url, gen, pending: null });
      this.tell();
    };
    call("file_thumb", { id }).then(
      (bytes) => done(bytes.length > 0 ? URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/jpeg" })) : null),
      () => done(null),
    );
  }

  invalidate() {
    this.gen++;
    this.tell();
  }

  retain(ids: Set<string>) {
    for (const [id, e] of this.entries)
      if (!ids.has(id)) {
        if (e.url) URL.revokeObjectURL(e.url);
        this.entries.delete(id);
      }
  }

  clear() {
    for (const e of this.entries.values()) if (e.url) URL.revokeObjectURL(e.url);
    this.entries.clear();
    this.gen++;
  }
}

// The page's cache, released when the page goes away.
export function useThumbnailCache(): ThumbnailCache {
  const [cache] = useState(() => new ThumbnailCache());
  useEffect(() => () => cache.clear(), [cache]);
  return cache;
}

// The thumbnail of one file, fetched when it is shown.
export function useThumbnail(cache: ThumbnailCache, id: string, version: string, wanted: boolean) {
  const gen = useSyncExternalStore(cache.subscribe, () => cache.gen);
  useEffect(() => {
    if (wanted) cache.ensure(id, version);
  }, [cache, id, version, wanted, gen]);
  return useSyncExternalStore(cache.subscribe, () => cache.peek(id));
}
