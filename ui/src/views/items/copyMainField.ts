// The copy button of a list row: the item's main field through the back end's clipboard.
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ItemSummary } from "../../api/types";
import { mainFieldOf } from "../../lib/itemFilters";

// The copy of the item's main field, or null for an item without one.
export function copyMainField(item: ItemSummary): (() => void) | null {
  const field = mainFieldOf(item);
  if (!field) return null;
  return () =>
    call("copy_field", { id: item.id, field }).then(
      () => toast.success(`已复制 ${item.title}`),
      (e) => toast.error(errorMessage(e)),
    );
}
