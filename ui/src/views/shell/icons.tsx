// The icons of the navigation entries and stat cards.
import {
  Bot, FileLock2, FolderGit2, Home, KeyRound, LayoutGrid, RefreshCw, ScrollText, Settings,
  SquareTerminal, Trash2,
} from "lucide-react";
import type { NavIcon } from "./navigation";

const kIcons: Record<NavIcon, typeof Home> = {
  overview: Home,
  keys: KeyRound,
  ssh: SquareTerminal,
  notes: ScrollText,
  files: FileLock2,
  repos: FolderGit2,
  quota: Bot,
  webapps: LayoutGrid,
  trash: Trash2,
  sync: RefreshCw,
  settings: Settings,
};

export function NavIconOf(props: { icon: NavIcon; size?: number }) {
  const Icon = kIcons[props.icon];
  return <Icon size={props.size ?? 16} />;
}
