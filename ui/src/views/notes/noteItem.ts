// Whether a note has a text: its body is a secret member, named only when it holds one.
import type { ItemView } from "../../api/types";

export const hasBody = (item: Pick<ItemView, "secret_fields">) => item.secret_fields.includes("body");
