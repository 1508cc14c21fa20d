// ItemListStore: the items a view lists, reloaded whenever the vault or its items change.
import { useCallback, useEffect, useState } from "react";
import { call } from "../api/commands";
import type { ItemSummary } from "../api/types";
import { useEvent, useLatestLoad } from "./useEvent";

export interface ItemListQuery {
  type?: string;
  query?: string;
  trash?: boolean;
  enabled?: boolean;
}

// The command that answers a query; none while disabled.
export function itemListLoad(q: ItemListQuery): (() => Promise<ItemSummary[]>) | null {
  if (q.enabled === false) return null;
  if (q.trash) return () => call("list_trash");
  if (q.query && q.query.trim() !== "") {
    const query = q.query;
    return () =>
      call("search_items", { query })
        .then((items) => (q.type ? items.filter((i) => i.type === q.type) : items));
  }
  return () => call("list_items", { itemType: q.type ?? null });
}

export interface ItemListStore {
  items: ItemSummary[];
  loaded: boolean;
  reload: () => void;
}

export function useItemList(q: ItemListQuery = {}): ItemListStore {
  const [items, setItems] = useState<ItemSummary[]>([]);
  const [loaded, setLoaded] = useState(false);
  const start = useLatestLoad();
  const { type, query, trash, enabled } = q;

  const reload = useCallback(() => {
    const load = itemListLoad({ type, query, trash, enabled });
    if (!load) {
      setItems([]);
      setLoaded(true);
      return;
    }
    start(load, (r) => {
      if (r.ok) setItems(r.value);
      else {
        console.error("item list", r.error);
        setItems([]);
      }
      setLoaded(true);
    });
  }, [type, query, trash, enabled, start]);

  useEffect(reload, [reload]);
  useEvent("items-changed", reload);
  useEvent("vault-changed", reload);
  return { items, loaded, reload };
}
