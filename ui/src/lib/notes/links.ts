// What a click on a link in a rendered note does: addresses of the web and mail schemes are
// opened by the back end, in-page anchors and empty addresses do nothing, every other scheme
// is refused in the view with a message.

export type LinkAction = "open" | "ignore" | "refuse";

export const kRefusedLinkText = "只能打开网页和邮件链接";

const kOpenable = /^(https?:\/\/|mailto:)/i;

export function linkAction(address: string): LinkAction {
  const trimmed = address.trim();
  if (kOpenable.test(trimmed)) return "open";
  if (trimmed === "" || trimmed.startsWith("#")) return "ignore";
  return "refuse";
}
