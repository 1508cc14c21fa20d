// The main window's sidebar: the program header, search, navigation and the status card.
import { Search } from "lucide-react";
import { AppIcon, Kbd, Mountains } from "../../components/basics";
import type { Settings, SyncInfo, VaultStatus } from "../../api/types";
import { kTagline } from "../../lib/brand";
import type { Counts } from "../../lib/counts";
import { ctrlShortcut } from "../../lib/format";
import { sameRoute, type Route } from "../../lib/items";
import { NavIconOf } from "./icons";
import { kNavigation, type NavEntry } from "./navigation";
import { StatusCard } from "./StatusCard";

function Entry(props: { entry: NavEntry; counts: Counts; current: Route; onNavigate: (r: Route) => void }) {
  const { entry, counts } = props;
  const count = entry.count(counts);
  const dot = entry.dot(counts);
  const active = sameRoute(entry.route, props.current);
  return (
    <button
      type="button"
      className={"nav-entry" + (active ? " active" : "")}
      aria-current={active ? "page" : undefined}
      onClick={() => props.onNavigate(entry.route)}
    >
      <NavIconOf icon={entry.icon} />
      <span className="nav-label">{entry.label}</span>
      {dot && <span className={`dot dot-${dot}`} aria-hidden />}
      {count > 0 && <span className="nav-count">{count}</span>}
    </button>
  );
}

export function Sidebar(props: {
  route: Route;
  counts: Counts;
  settings: Settings | null;
  status: VaultStatus;
  sync: SyncInfo | null;
  lockShortcut: string;
  onNavigate: (r: Route) => void;
  onSearch: () => void;
}) {
  const group = (g: NavEntry["group"]) =>
    kNavigation
      .filter((e) => e.group === g)
      .map((e) => (
        <Entry key={e.label} entry={e} counts={props.counts} current={props.route} onNavigate={props.onNavigate} />
      ));
  return (
    <aside className="sidebar" aria-label="侧栏">
      <div className="sidebar-head">
        <AppIcon size={32} />
        <div>
          <div className="brand-name">Quivermarsh</div>
          <div className="brand-tagline">{kTagline}</div>
        </div>
      </div>
      <button type="button" className="search-button" onClick={props.onSearch}>
        <Search size={15} />
        <span>搜索</span>
        <Kbd>{ctrlShortcut("K")}</Kbd>
      </button>
      <nav className="nav">
        {group("")}
        <div className="nav-heading">保管</div>
        {group("保管")}
        <div className="nav-heading">工具</div>
        {group("工具")}
        <hr className="nav-divider" />
        {group("tail")}
      </nav>
      <StatusCard
        settings={props.settings}
        status={props.status}
        sync={props.sync}
        lockShortcut={props.lockShortcut}
        onSync={() => props.onNavigate({ page: "sync" })}
      />
      <Mountains />
    </aside>
  );
}
