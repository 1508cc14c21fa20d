// The window's content, read once from the location hash at start.
export type WindowKind = "panel" | "confirm" | "preview" | "webapp" | "main";

export function windowKindOf(hash: string): WindowKind {
  if (hash.startsWith("#/panel")) return "panel";
  if (hash.startsWith("#/confirm")) return "confirm";
  if (hash.startsWith("#/preview")) return "preview";
  if (hash.startsWith("#/webapp")) return "webapp";
  return "main";
}

export function toastPosition(kind: WindowKind): "top-center" | "bottom-center" {
  return kind === "panel" ? "top-center" : "bottom-center";
}
