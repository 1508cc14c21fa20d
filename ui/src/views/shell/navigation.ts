// The sidebar's entries in their order, with the count and dot each one shows.
import type { Counts } from "../../lib/counts";
import type { Route } from "../../lib/items";

export type NavIcon =
  | "overview" | "keys" | "ssh" | "notes" | "files" | "repos" | "quota" | "webapps" | "trash"
  | "sync" | "settings";

export interface NavEntry {
  group: "" | "保管" | "工具" | "tail";
  label: string;
  route: Route;
  icon: NavIcon;
  count: (c: Counts) => number;
  dot: (c: Counts) => "amber" | "blue" | null;
}

const none = () => 0;
const noDot = () => null;

export const kNavigation: NavEntry[] = [
  { group: "", label: "概览", route: { page: "overview" }, icon: "overview", count: none, dot: noDot },
  {
    group: "保管",
    label: "API Keys",
    route: { page: "items", type: "api_key" },
    icon: "keys",
    count: (c) => c.byType.api_key ?? 0,
    dot: (c) => (c.expiring > 0 ? "amber" : null),
  },
  { group: "保管", label: "私钥", route: { page: "ssh" }, icon: "ssh", count: (c) => c.byType.ssh_key ?? 0, dot: noDot },
  {
    group: "保管",
    label: "笔记",
    route: { page: "items", type: "note" },
    icon: "notes",
    count: (c) => c.byType.note ?? 0,
    dot: noDot,
  },
  { group: "保管", label: "文件保险箱", route: { page: "files" }, icon: "files", count: (c) => c.byType.file ?? 0, dot: noDot },
  {
    group: "工具",
    label: "仓库",
    route: { page: "repos" },
    icon: "repos",
    count: (c) => c.byType.git_repo ?? 0,
    dot: (c) => (c.repoUpdates > 0 ? "blue" : null),
  },
  {
    group: "工具",
    label: "AI 余量",
    route: { page: "quota" },
    icon: "quota",
    count: (c) => c.byType.ai_subscription ?? 0,
    dot: noDot,
  },
  { group: "工具", label: "Web Apps", route: { page: "webapps" }, icon: "webapps", count: (c) => c.webApps, dot: noDot },
  { group: "tail", label: "回收站", route: { page: "trash" }, icon: "trash", count: (c) => c.trash, dot: noDot },
  { group: "tail", label: "同步与设备", route: { page: "sync" }, icon: "sync", count: none, dot: noDot },
  {
    group: "tail",
    label: "设置",
    route: { page: "settings" },
    icon: "settings",
    count: none,
    dot: (c) => (c.appUpdate ? "blue" : null),
  },
];

// The "navigate" event's page keys that switch the page; every other key is ignored.
export function routeForNavigate(payload: unknown): Route | null {
  switch (payload) {
    case "settings":
    case "repos":
    case "quota":
    case "about":
    case "webapps":
      return { page: payload };
    default:
      return null;
  }
}
