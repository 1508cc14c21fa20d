// The items page of one type: header with the local current group and the export, group and
// facet chips, the searchable list, and on the right the detail pane or the editor.
import { Copy, FolderCog, KeyRound, Plus, ScrollText, Search, Terminal } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ItemSummary, Settings } from "../../api/types";
import { ExpiryBadge, ProviderBadge } from "../../components/badges";
import { Chip, EmptyState, PageHeader, ShimmerRows } from "../../components/basics";
import { GroupManagerDialog } from "../../components/GroupManagerDialog";
import { kSchemas, type FormValues } from "../../lib/fields";
import { ctrlShortcut, expiryOf } from "../../lib/format";
import { groupOf } from "../../lib/groups";
import {
  currentGroupOf, facetsOf, filterByFacet, filterByGroup, groupCounts, mainFieldOf, noteLine,
  type GroupFilter,
} from "../../lib/itemFilters";
import { useGroupList } from "../../stores/groupList";
import { useItemList } from "../../stores/itemList";
import { useProviderList } from "../../stores/providerList";
import { useLatestLoad } from "../../stores/useEvent";
import type { PageFocus } from "../shell/UnbuiltPage";
import { EnvExportPanel } from "./EnvExportPanel";
import { ItemDetail } from "./ItemDetail";
import { ItemEditor } from "./ItemEditor";
import { DiscardChangesDialog } from "../notes/DiscardChangesDialog";
import { NoteEditor, type SavedNoteInfo } from "../notes/NoteEditor";

type PaneState =
  | { kind: "none" }
  | { kind: "view"; id: string; autoAdd?: boolean }
  | { kind: "edit"; id: string } | { kind: "new" };

const kTexts = {
  api_key: {
    subtitle: "复制后 30 秒自动清空剪贴板，明文不经过界面",
    emptyText: "粘贴 Key 时会按前缀自动识别服务商。",
    first: "添加第一个 API Key",
  },
  note: {
    subtitle: "隐私文本、密码清单，内容加密保存",
    emptyText: "适合放隐私文本和密码清单。",
    first: "添加第一个笔记",
  },
};

export function ItemsPage(props: { type: "api_key" | "note" } & PageFocus) {
  const { type, focusId, onFocusHandled } = props;
  const schema = kSchemas[type];
  const texts = kTexts[type];
  const isApiKey = type === "api_key";
  const [search, setSearch] = useState("");
  const list = useItemList({ type, query: search });
  const groups = useGroupList("api_key", isApiKey);
  const providers = useProviderList();
  const [pane, setPane] = useState<PaneState>({ kind: "none" });
  const [groupFilter, setGroupFilter] = useState<GroupFilter>({ kind: "all" });
  const [facet, setFacet] = useState<string | null>(null);
  const [settings, setSettings] = useState<Settings | null>(null);
  const [exportOpen, setExportOpen] = useState(false);
  const [managerOpen, setManagerOpen] = useState(false);
  const startSettings = useLatestLoad();
  // A dirty note editor is left only after the user agreed to drop its changes.
  const noteDirty = useRef(false);
  const [pendingPane, setPendingPane] = useState<PaneState | null>(null);
  const choosePane = (next: PaneState) => (noteDirty.current ? setPendingPane(next) : setPane(next));
  const setNoteDirty = useCallback((dirty: boolean) => {
    noteDirty.current = dirty;
  }, []);

  useEffect(() => {
    startSettings(
      () => call("get_settings"),
      (r) => r.ok && setSettings(r.value),
    );
  }, [startSettings]);

  const items = list.items;
  const counts = useMemo(() => groupCounts(items, groups), [items, groups]);
  const grouped = isApiKey ? filterByGroup(items, groups, groupFilter) : items;
  const facets = facetsOf(type, grouped);
  const activeFacet = facets.some((f) => f.value === facet) ? facet : null;
  const visible = filterByFacet(type, grouped, activeFacet);
  const current = currentGroupOf(groups, settings?.api_key_group);

  // A focus request from the shell opens its item and is then acknowledged.
  useEffect(() => {
    if (!focusId) return;
    setPane({ kind: "view", id: focusId });
    onFocusHandled();
  }, [focusId, onFocusHandled]);

  // With nothing open the first visible item opens; an open item that left an empty list
  // closes.
  // An item just saved stays open until the list, read again after the save, holds it.
  const justSaved = useRef<string | null>(null);
  useEffect(() => {
    if (!list.loaded) return;
    if (visible.some((i) => i.id === justSaved.current)) justSaved.current = null;
    if (pane.kind === "none" && visible.length > 0) setPane({ kind: "view", id: visible[0].id });
    else if (pane.kind === "view" && visible.length === 0 && pane.id !== justSaved.current) setPane({ kind: "none" });
  }, [list.loaded, pane, visible]);

  const chooseCurrentGroup = (id: string) =>
    call("update_settings_cmd", { patch: { api_key_group: id } }).then(
      (next) => {
        setSettings(next);
        const group = groupOf(groups, id);
        toast.success(group ? `本机当前组：${group.name}` : "本机只用公用的 Key");
      },
      (e) => toast.error(errorMessage(e)),
    );

  const copyMain = (item: ItemSummary) => {
    const field = mainFieldOf(item);
    if (!field) return;
    call("copy_field", { id: item.id, field }).then(
      () => toast.success(`已复制 ${item.title}`),
      (e) => toast.error(errorMessage(e)),
    );
  };

  const toggleGroup = (next: GroupFilter) =>
    setGroupFilter((f) => (JSON.stringify(f) === JSON.stringify(next) ? { kind: "all" } : next));

  const newDefaults: FormValues =
    isApiKey && groupFilter.kind === "group" ? { group_id: groupFilter.id } : {};

  const onSaved = useCallback((id: string) => {
    justSaved.current = id;
    setPane({ kind: "view", id });
  }, []);
  // A note saved as a password list opens with the form for its first account.
  const onNoteSaved = useCallback(
    (id: string, info: SavedNoteInfo | null) => {
      justSaved.current = id;
      setPane({ kind: "view", id, autoAdd: info?.format === "password_list" });
    },
    [],
  );
  const searching = search.trim() !== "" || activeFacet !== null;

  let right;
  switch (pane.kind) {
    case "view":
      right = (
        <ItemDetail
          key={pane.id}
          id={pane.id}
          schema={schema}
          providers={providers}
          groups={groups}
          autoAddAccount={pane.autoAdd}
          onEdit={() => setPane({ kind: "edit", id: pane.id })}
          onDeleted={() => setPane({ kind: "none" })}
        />
      );
      break;
    case "edit":
      right = !isApiKey ? (
        <NoteEditor
          key={"edit" + pane.id}
          id={pane.id}
          onSaved={onNoteSaved}
          onDirtyChange={setNoteDirty}
          onCancel={() => setPane({ kind: "view", id: pane.id })}
        />
      ) : (
        <ItemEditor
          key={"edit" + pane.id}
          type={type}
          schema={schema}
          id={pane.id}
          onSaved={onSaved}
          onCancel={() => setPane({ kind: "view", id: pane.id })}
        />
      );
      break;
    case "new":
      right = !isApiKey ? (
        <NoteEditor
          key="new"
          id={null}
          onSaved={onNoteSaved}
          onDirtyChange={setNoteDirty}
          onCancel={() => setPane({ kind: "none" })}
        />
      ) : (
        <ItemEditor
          key="new"
          type={type}
          schema={schema}
          id={null}
          defaults={newDefaults}
          onSaved={onSaved}
          onCancel={() => setPane({ kind: "none" })}
        />
      );
      break;
    default:
      right =
        items.length > 0 ? (
          <EmptyState
            icon={<Search size={24} />}
            title="选择左侧的条目"
            text={`或者按 ${ctrlShortcut("K")} 搜索全部条目。`}
          />
        ) : (
          <EmptyState
            icon={isApiKey ? <KeyRound size={24} /> : <ScrollText size={24} />}
            title={texts.first}
            text="所有内容在本机加密后才写入磁盘。"
            action={
              <button type="button" className="btn btn-primary" onClick={() => setPane({ kind: "new" })}>
                {schema.newLabel}
              </button>
            }
          />
        );
  }

  return (
    <div className="page items-page">
      <PageHeader
        title={schema.label}
        count={items.length}
        subtitle={texts.subtitle}
        actions={
          <>
            {isApiKey && (
              <label className="current-group" title="本机当前组，只对这台电脑生效">
                <span className="current-group-prefix">当前组</span>
                <select
                  className="input select"
                  aria-label="当前组"
                  value={current?.id ?? ""}
                  onChange={(e) => chooseCurrentGroup(e.target.value)}
                >
                  <option value="">只用公用</option>
                  {groups.map((g) => (
                    <option key={g.id} value={g.id}>
                      {g.name}
                    </option>
                  ))}
                </select>
              </label>
            )}
            {isApiKey && (
              <button type="button" className="btn btn-outline" onClick={() => setExportOpen(true)}>
                <Terminal size={14} /> 环境变量
              </button>
            )}
            <button type="button" className="btn btn-primary" onClick={() => choosePane({ kind: "new" })}>
              <Plus size={14} /> {schema.newLabel}
            </button>
          </>
        }
      />
      <div className="items-columns">
        <div className="items-list">
          <div className="input-wrap items-search">
            <span className="input-icon">
              <Search size={14} />
            </span>
            <input
              className="input"
              placeholder={`搜索${schema.label}`}
              value={search}
              onChange={(e) => setSearch(e.target.value)}
            />
          </div>
          {isApiKey && (items.length > 0 || groups.length > 0) && (
            <div className="chip-row group-chips">
              <FilterChip on={groupFilter.kind === "all"} onClick={() => setGroupFilter({ kind: "all" })}>
                全部分组 {items.length}
              </FilterChip>
              {groups.map((g) => (
                <FilterChip
                  key={g.id}
                  on={groupFilter.kind === "group" && groupFilter.id === g.id}
                  onClick={() => toggleGroup({ kind: "group", id: g.id })}
                >
                  {g.name} {counts.byGroup.get(g.id) ?? 0}
                  {current?.id === g.id && <span className="dot dot-brand" title="本机当前组" />}
                </FilterChip>
              ))}
              {groups.length > 0 && (
                <FilterChip on={groupFilter.kind === "common"} onClick={() => toggleGroup({ kind: "common" })}>
                  公用 {counts.common}
                </FilterChip>
              )}
              <button type="button" className="filter-chip manage" title="管理分组" aria-label="管理分组" onClick={() => setManagerOpen(true)}>
                <FolderCog size={13} />
                {groups.length === 0 && " 分组"}
              </button>
            </div>
          )}
          {facets.length > 0 && (
            <div className="chip-row facet-chips">
              <FilterChip on={activeFacet === null} onClick={() => setFacet(null)}>
                全部 {grouped.length}
              </FilterChip>
              {facets.map((f) => (
                <FilterChip key={f.value} on={activeFacet === f.value} onClick={() => setFacet(activeFacet === f.value ? null : f.value)}>
                  {f.label} {f.count}
                </FilterChip>
              ))}
            </div>
          )}
          <section className="card item-rows">
            {!list.loaded && <ShimmerRows />}
            {list.loaded && visible.length === 0 && (
              <EmptyState
                icon={isApiKey ? <KeyRound size={22} /> : <ScrollText size={22} />}
                title={searching ? "没有匹配的条目" : `还没有${schema.label}`}
                text={searching ? undefined : texts.emptyText}
              />
            )}
            {visible.map((item) => (
              <ItemRow
                key={item.id}
                item={item}
                group={isApiKey ? groupOf(groups, item.group_id)?.name ?? null : null}
                active={(pane.kind === "view" || pane.kind === "edit") && pane.id === item.id}
                onOpen={() => choosePane({ kind: "view", id: item.id })}
                onCopy={() => copyMain(item)}
              />
            ))}
          </section>
        </div>
        <div className="items-pane card">{right}</div>
      </div>
      <DiscardChangesDialog
        open={pendingPane !== null}
        onKeep={() => setPendingPane(null)}
        onDiscard={() => {
          noteDirty.current = false;
          if (pendingPane) setPane(pendingPane);
          setPendingPane(null);
        }}
      />
      {isApiKey && (
        <>
          <EnvExportPanel
            open={exportOpen}
            onOpenChange={setExportOpen}
            clearSecs={settings?.clipboard_clear_secs ?? 30}
          />
          <GroupManagerDialog
            open={managerOpen}
            onOpenChange={setManagerOpen}
            kind="api_key"
            groups={groups.map((g) => ({ ...g, count: counts.byGroup.get(g.id) ?? 0 }))}
          />
        </>
      )}
    </div>
  );
}

function FilterChip(props: { on: boolean; onClick: () => void; children: React.ReactNode }) {
  return (
    <button type="button" className={"filter-chip" + (props.on ? " on" : "")} aria-pressed={props.on} onClick={props.onClick}>
      {props.children}
    </button>
  );
}

function ItemRow(props: {
  item: ItemSummary;
  group: string | null;
  active: boolean;
  onOpen: () => void;
  onCopy: () => void;
}) {
  const { item } = props;
  const isNote = item.type === "note";
  const canCopy = mainFieldOf(item) !== null;
  const chips = !isNote ? item.tags.slice(0, 3) : [];
  const expiry = expiryOf(item.expires_at);
  const urgent = !!expiry && expiry.tone !== "gray";
  return (
    <div
      className={"list-row item-row" + (props.active ? " active" : "")}
      role="button"
      tabIndex={0}
      data-id={item.id}
      onClick={props.onOpen}
      onKeyDown={(e) => e.key === "Enter" && props.onOpen()}
    >
      <ProviderBadge
        provider={isNote ? null : item.provider}
        fallback={item.title}
        icon={isNote ? <ScrollText size={14} /> : undefined}
      />
      <span className="row-main">
        <span className="row-title">
          {item.title}
          {props.group && <small className="row-group">{props.group}</small>}
        </span>
        <span className={"row-sub" + (isNote ? "" : " mono masked")}>{isNote ? noteLine(item) : item.subtitle}</span>
        {(chips.length > 0 || urgent) && (
          <span className="row-chips">
            <ExpiryBadge date={item.expires_at} urgentOnly />
            {chips.map((t) => (
              <Chip key={t} small>
                #{t}
              </Chip>
            ))}
          </span>
        )}
      </span>
      {canCopy && (
        <button
          type="button"
          className="icon-btn row-copy"
          title="复制"
          aria-label="复制"
          onClick={(e) => {
            e.stopPropagation();
            props.onCopy();
          }}
        >
          <Copy size={14} />
        </button>
      )}
    </div>
  );
}
