// The parts of an items page: its two columns, the searchable list on the left with its chip
// rows and the pane on the right, the rows of the list, and the pane shown with nothing open.
import "./items.css";
import { Copy, FolderCog, Search } from "lucide-react";
import type { ReactNode } from "react";
import type { ItemSummary } from "../../api/types";
import { ExpiryBadge } from "../../components/badges";
import { Chip, EmptyState, PageHeader, ShimmerRows } from "../../components/basics";
import { Select } from "../../components/Select";
import { Tip } from "../../components/Tip";
import { ctrlShortcut, expiryOf } from "../../lib/format";
import { spaced } from "../../lib/spacing";
import type { GroupView } from "../../api/types";
import type { GroupFilter } from "../../lib/itemFilters";

export function ItemsLayout(props: {
  title: string;
  count: number;
  subtitle: string;
  actions: ReactNode;
  search: string;
  onSearch: (text: string) => void;
  // The chip rows between the search field and the list.
  filters?: ReactNode;
  loaded: boolean;
  rows: ReactNode[];
  // The empty list: its icon, and its text while nothing is searched or filtered.
  emptyIcon: ReactNode;
  emptyText: string;
  searching: boolean;
  // The search field's prompt and the empty list's title while searching, where a page words
  // them itself.
  searchPrompt?: string;
  noMatch?: string;
  // What stands between the header and the columns.
  banner?: ReactNode;
  pane: ReactNode;
  // The page's dialogs.
  children?: ReactNode;
}) {
  return (
    <div className="page items-page">
      <PageHeader title={props.title} count={props.count} subtitle={props.subtitle} actions={props.actions} />
      {props.banner}
      <div className="items-columns">
        <div className="items-list">
          <div className="input-wrap items-search">
            <span className="input-icon">
              <Search size={14} />
            </span>
            <input
              className="input"
              placeholder={props.searchPrompt ?? spaced`搜索${props.title}`}
              value={props.search}
              onChange={(e) => props.onSearch(e.target.value)}
            />
          </div>
          {props.filters}
          <section className="card item-rows">
            {!props.loaded && <ShimmerRows />}
            {props.loaded && props.rows.length === 0 && (
              <EmptyState
                icon={props.emptyIcon}
                title={props.searching ? (props.noMatch ?? "没有匹配的条目") : spaced`还没有${props.title}`}
                text={props.searching ? undefined : props.emptyText}
              />
            )}
            {props.rows}
          </section>
        </div>
        <div className="items-pane card">{props.pane}</div>
      </div>
      {props.children}
    </div>
  );
}

// The pane with nothing open: a hint to choose an item, or the first item's invitation.
export function EmptyPane(props: { hasItems: boolean; icon: ReactNode; first: string; newLabel: string; onNew: () => void }) {
  if (props.hasItems)
    return <EmptyState icon={<Search size={24} />} title="选择左侧的条目" text={`或者按 ${ctrlShortcut("K")} 搜索全部条目。`} />;
  return (
    <EmptyState
      icon={props.icon}
      title={props.first}
      text="所有内容在本机加密后才写入磁盘。"
      action={
        <button type="button" className="btn btn-primary" onClick={props.onNew}>
          {props.newLabel}
        </button>
      }
    />
  );
}

export function FilterChip(props: { on: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={"filter-chip" + (props.on ? " on" : "")} aria-pressed={props.on} onClick={props.onClick}>
      {props.children}
    </button>
  );
}

// One row of the list: badge, title with its group, second line, urgent expiry and tag chips,
// and the copy button of the item's main field. The row opens the item through its text's
// button, which a click anywhere on the row reaches; the copy button stands beside it.
export function ItemRow(props: {
  item: ItemSummary;
  badge: ReactNode;
  line: string;
  mono: boolean;
  group: string | null;
  chips: string[];
  active: boolean;
  onOpen: () => void;
  onCopy: (() => void) | null;
}) {
  const { item, onCopy } = props;
  const expiry = expiryOf(item.expires_at);
  const urgent = !!expiry && expiry.tone !== "gray";
  return (
    <div className={"list-row item-row" + (props.active ? " active" : "")} data-id={item.id}>
      {props.badge}
      <button type="button" className="row-main row-open" aria-current={props.active || undefined} onClick={props.onOpen}>
        <span className="row-title">
          {item.title}
          {props.group && <small className="row-group">{props.group}</small>}
        </span>
        <span className={"row-sub" + (props.mono ? " mono masked" : "")}>{props.line}</span>
        {(props.chips.length > 0 || urgent) && (
          <span className="row-chips">
            <ExpiryBadge date={item.expires_at} urgentOnly />
            {props.chips.map((t) => (
              <Chip key={t} small>
                #{t}
              </Chip>
            ))}
          </span>
        )}
      </button>
      {onCopy && (
        <Tip text="复制">
          <button
            type="button"
            className="icon-btn row-copy"
            aria-label="复制"
            onClick={(e) => {
              e.stopPropagation();
              onCopy();
            }}
          >
            <Copy size={14} />
          </button>
        </Tip>
      )}
    </div>
  );
}

// The facet chips of a list: every item, then each facet with its count.
export function FacetChips(props: {
  total: number;
  facets: { value: string; label: string; count: number }[];
  active: string | null;
  onChoose: (value: string | null) => void;
}) {
  if (props.facets.length === 0) return null;
  return (
    <div className="chip-row facet-chips">
      <FilterChip on={props.active === null} onClick={() => props.onChoose(null)}>
        全部 {props.total}
      </FilterChip>
      {props.facets.map((f) => (
        <FilterChip key={f.value} on={props.active === f.value} onClick={() => props.onChoose(props.active === f.value ? null : f.value)}>
          {f.label} {f.count}
        </FilterChip>
      ))}
    </div>
  );
}

// The group chips of a list: every item, each group with its count and the dot of this
// computer's current group, the common items, and the group manager's button. A chip chosen
// again goes back to every item.
export function GroupChips(props: {
  total: number;
  groups: GroupView[];
  counts: { byGroup: Map<string, number>; common: number };
  filter: GroupFilter;
  onFilter: (filter: GroupFilter) => void;
  current: GroupView | null;
  onManage: () => void;
}) {
  const { groups, filter, onFilter } = props;
  const toggle = (next: GroupFilter) =>
    onFilter(JSON.stringify(filter) === JSON.stringify(next) ? { kind: "all" } : next);
  return (
    <div className="chip-row group-chips">
      <FilterChip on={filter.kind === "all"} onClick={() => onFilter({ kind: "all" })}>
        全部分组 {props.total}
      </FilterChip>
      {groups.map((g) => (
        <FilterChip key={g.id} on={filter.kind === "group" && filter.id === g.id} onClick={() => toggle({ kind: "group", id: g.id })}>
          {g.name} {props.counts.byGroup.get(g.id) ?? 0}
          {props.current?.id === g.id && <Tip text="本机当前组"><span className="dot dot-brand" /></Tip>}
        </FilterChip>
      ))}
      {groups.length > 0 && (
        <FilterChip on={filter.kind === "common"} onClick={() => toggle({ kind: "common" })}>
          公用 {props.counts.common}
        </FilterChip>
      )}
      <Tip text="管理分组">
        <button type="button" className="filter-chip manage" aria-label="管理分组" onClick={props.onManage}>
          <FolderCog size={13} />
          {groups.length === 0 && " 分组"}
        </button>
      </Tip>
    </div>
  );
}

// This computer's current group of a page: only the common items, or one group before them.
export function CurrentGroupSelect(props: {
  title: string;
  groups: GroupView[];
  current: GroupView | null;
  onChange: (id: string) => void;
}) {
  return (
    <div className="current-group">
      <Tip text={props.title}>
        <span className="current-group-prefix">当前组</span>
      </Tip>
      <Select
        label="当前组"
        value={props.current?.id ?? ""}
        onChange={props.onChange}
        options={[{ value: "", label: "只用公用" }, ...props.groups.map((g) => ({ value: g.id, label: g.name }))]}
      />
    </div>
  );
}
