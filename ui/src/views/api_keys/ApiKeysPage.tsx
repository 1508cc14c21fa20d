// The API-keys page: header with this computer's current group and the export, the group and
// provider chips, the searchable list, and on the right the key's detail or its form.
import { KeyRound, Plus, Terminal } from "lucide-react";
import { useCallback, useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { Settings } from "../../api/types";
import { ProviderBadge } from "../../components/badges";
import { GroupManagerDialog } from "../../components/GroupManagerDialog";
import { kSchemas, type FormValues } from "../../lib/fields";
import { groupOf } from "../../lib/groups";
import {
  currentGroupOf, facetsOf, filterByFacet, filterByGroup, groupCounts, type GroupFilter,
} from "../../lib/itemFilters";
import { useGroupList } from "../../stores/groupList";
import { useItemList } from "../../stores/itemList";
import { useProviderList } from "../../stores/providerList";
import { useLatestLoad } from "../../stores/useEvent";
import { copyMainField } from "../items/copyMainField";
import { ItemEditor } from "../items/ItemEditor";
import { CurrentGroupSelect, EmptyPane, FacetChips, GroupChips, ItemRow, ItemsLayout } from "../items/ItemList";
import { ItemPane, paneHolds } from "../items/ItemPane";
import { useItemPane } from "../items/useItemPane";
import type { PageFocus } from "../shell/pageFocus";
import { EnvExportPanel } from "./EnvExportPanel";
import { ApiKeyDetail } from "./ApiKeyDetail";
import { useApiKeyParts } from "./apiKeyParts";
import "./api_keys.css";

const kType = "api_key";
const kSchema = kSchemas.api_key;

export function ApiKeysPage(props: PageFocus) {
  const [search, setSearch] = useState("");
  const list = useItemList({ type: kType, query: search });
  const groups = useGroupList("api_key");
  const providers = useProviderList();
  const [groupFilter, setGroupFilter] = useState<GroupFilter>({ kind: "all" });
  const [facet, setFacet] = useState<string | null>(null);
  const [settings, setSettings] = useState<Settings | null>(null);
  const [exportOpen, setExportOpen] = useState(false);
  const [managerOpen, setManagerOpen] = useState(false);
  const startSettings = useLatestLoad();

  useEffect(() => {
    startSettings(
      () => call("get_settings"),
      (r) => r.ok && setSettings(r.value),
    );
  }, [startSettings]);

  const items = list.items;
  const counts = useMemo(() => groupCounts(items, groups), [items, groups]);
  const grouped = filterByGroup(items, groups, groupFilter);
  const facets = facetsOf(kType, grouped);
  const activeFacet = facets.some((f) => f.value === facet) ? facet : null;
  const visible = filterByFacet(kType, grouped, activeFacet);
  const current = currentGroupOf(groups, settings?.api_key_group);
  const { pane, setPane, choose, showSaved } = useItemPane({
    visible,
    loaded: list.loaded,
    focusId: props.focusId,
    onFocusHandled: props.onFocusHandled,
  });

  const chooseCurrentGroup = (id: string) =>
    call("update_settings_cmd", { patch: { api_key_group: id } }).then(
      (next) => {
        setSettings(next);
        const group = groupOf(groups, id);
        toast.success(group ? `本机当前组：${group.name}` : "本机只用公用的 Key");
      },
      (e) => toast.error(errorMessage(e)),
    );

  const newDefaults: FormValues = groupFilter.kind === "group" ? { group_id: groupFilter.id } : {};
  const onSaved = useCallback((id: string) => showSaved(id), [showSaved]);
  const searching = search.trim() !== "" || activeFacet !== null;

  const right = (
    <ItemPane
      pane={pane}
      detail={(id) => (
        <ApiKeyDetail
          id={id}
          providers={providers}
          groups={groups}
          onEdit={() => setPane({ kind: "edit", id })}
          onDeleted={() => setPane({ kind: "none" })}
        />
      )}
      editor={(id) => (
        <ItemEditor
          type={kType}
          schema={kSchema}
          id={id}
          useParts={useApiKeyParts}
          onSaved={onSaved}
          onCancel={() => setPane({ kind: "view", id })}
        />
      )}
      newForm={() => (
        <ItemEditor
          type={kType}
          schema={kSchema}
          id={null}
          defaults={newDefaults}
          useParts={useApiKeyParts}
          onSaved={onSaved}
          onCancel={() => setPane({ kind: "none" })}
        />
      )}
      empty={() => (
        <EmptyPane
          hasItems={items.length > 0}
          icon={<KeyRound size={24} />}
          first="添加第一个 API Key"
          newLabel={kSchema.newLabel}
          onNew={() => setPane({ kind: "new" })}
        />
      )}
    />
  );

  const filters = (
    <>
      {(items.length > 0 || groups.length > 0) && (
        <GroupChips
          total={items.length}
          groups={groups}
          counts={counts}
          filter={groupFilter}
          onFilter={setGroupFilter}
          current={current}
          onManage={() => setManagerOpen(true)}
        />
      )}
      <FacetChips total={grouped.length} facets={facets} active={activeFacet} onChoose={setFacet} />
    </>
  );

  return (
    <ItemsLayout
      title={kSchema.label}
      count={items.length}
      subtitle={
        settings
          ? `复制后 ${settings.clipboard_clear_secs} 秒自动清空剪贴板，明文不经过界面`
          : "复制后自动清空剪贴板，明文不经过界面"
      }
      actions={
        <>
          <CurrentGroupSelect title="本机当前组，只对这台电脑生效" groups={groups} current={current} onChange={chooseCurrentGroup} />
          <button type="button" className="btn btn-outline" onClick={() => setExportOpen(true)}>
            <Terminal size={14} /> 环境变量
          </button>
          <button type="button" className="btn btn-primary" onClick={() => choose({ kind: "new" })}>
            <Plus size={14} /> {kSchema.newLabel}
          </button>
        </>
      }
      search={search}
      onSearch={setSearch}
      filters={filters}
      loaded={list.loaded}
      rows={visible.map((item) => (
        <ItemRow
          key={item.id}
          item={item}
          badge={<ProviderBadge provider={item.provider} fallback={item.title} />}
          line={item.subtitle}
          mono
          group={groupOf(groups, item.group_id)?.name ?? null}
          chips={item.tags.slice(0, 3)}
          active={paneHolds(pane, item.id)}
          onOpen={() => choose({ kind: "view", id: item.id })}
          onCopy={copyMainField(item)}
        />
      ))}
      emptyIcon={<KeyRound size={22} />}
      emptyText="粘贴 Key 时会按前缀自动识别服务商。"
      searching={searching}
      pane={right}
    >
      <EnvExportPanel open={exportOpen} onOpenChange={setExportOpen} clearSecs={settings?.clipboard_clear_secs ?? null} />
      <GroupManagerDialog
        open={managerOpen}
        onOpenChange={setManagerOpen}
        kind="api_key"
        groups={groups.map((g) => ({ ...g, count: counts.byGroup.get(g.id) ?? 0 }))}
      />
    </ItemsLayout>
  );
}
