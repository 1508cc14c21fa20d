// The SSH keys page: this computer's key group, the agent card, the group chips, the keys with
// their place in the offered order, and on the right the key's detail or its form.
import { Copy, KeyRound, Plus, Search, Sparkles, Upload } from "lucide-react";
import { useCallback, useMemo, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ItemSummary } from "../../api/types";
import { ProviderBadge } from "../../components/badges";
import { EmptyState } from "../../components/basics";
import { GroupManagerDialog } from "../../components/GroupManagerDialog";
import { kSchemas } from "../../lib/fields";
import { groupOf } from "../../lib/groups";
import { filterByGroup, groupCounts, type GroupFilter } from "../../lib/itemFilters";
import { keyFileOf, modeSubtitle, offerOrder, shortFingerprint } from "../../lib/ssh";
import { useAgentInfo } from "../../stores/agentInfo";
import { useGroupList } from "../../stores/groupList";
import { useItemList } from "../../stores/itemList";
import { ItemEditor } from "../items/ItemEditor";
import { CurrentGroupSelect, GroupChips, ItemsLayout } from "../items/ItemList";
import { ItemPane, paneHolds } from "../items/ItemPane";
import { useItemPane } from "../items/useItemPane";
import type { PageFocus } from "../shell/pageFocus";
import { AgentCard } from "./AgentCard";
import { SshGenerateDialog } from "./SshGenerateDialog";
import { SshImportDialog } from "./SshImportDialog";
import { SshKeyDetail } from "./SshKeyDetail";
import "./ssh.css";
import { Tip } from "../../components/Tip";

const kType = "ssh_key";
const kSchema = kSchemas.ssh_key;

export function SshPage(props: PageFocus) {
  const [search, setSearch] = useState("");
  const list = useItemList({ type: kType, query: search });
  const groups = useGroupList("ssh_key");
  const { info, reload: reloadInfo } = useAgentInfo();
  const [groupFilter, setGroupFilter] = useState<GroupFilter>({ kind: "all" });
  const [dialog, setDialog] = useState<"import" | "generate" | null>(null);
  const [managerOpen, setManagerOpen] = useState(false);

  const items = list.items;
  const counts = useMemo(() => groupCounts(items, groups), [items, groups]);
  const visible = filterByGroup(items, groups, groupFilter);
  const current = info?.group ? groupOf(groups, info.group.id) : null;
  const { pane, setPane, choose, showSaved } = useItemPane({
    visible,
    loaded: list.loaded,
    focusId: props.focusId,
    onFocusHandled: props.onFocusHandled,
  });
  const onSaved = useCallback((id: string) => showSaved(id), [showSaved]);
  const searching = search.trim() !== "" || groupFilter.kind !== "all";
  const defaultGroup = groupFilter.kind === "group" ? groupFilter.id : "";


  const chooseCurrentGroup = (id: string) =>
    call("ssh_set_group", { id: id === "" ? null : id }).then(
      () => {
        const group = groupOf(groups, id);
        toast.success(group ? `本机当前私钥组：${group.name}` : "本机只用公用的私钥");
        reloadInfo();
      },
      (e) => toast.error(errorMessage(e)),
    );

  const added = (summary: ItemSummary) => {
    setDialog(null);
    showSaved(summary.id);
  };

  const right = (
    <ItemPane
      pane={pane}
      detail={(id) => (
        <SshKeyDetail
          id={id}
          groups={groups}
          order={offerOrder(info, id)}
          mode={info?.mode ?? null}
          keyFile={keyFileOf(info, id)?.path ?? null}
          onEdit={() => setPane({ kind: "edit", id })}
          onDeleted={() => setPane({ kind: "none" })}
        />
      )}
      editor={(id) => (
        <ItemEditor
          type={kType}
          schema={kSchema}
          id={id}
          onSaved={onSaved}
          onCancel={() => setPane({ kind: "view", id })}
        />
      )}
      empty={() =>
          items.length > 0 ? (
            <EmptyState icon={<Search size={24} />} title="选择左侧的私钥" text="选中后可以复制公钥、设置提供方式、导出。" />
          ) : (
            <EmptyState
              icon={<KeyRound size={24} />}
              title="添加第一把私钥"
              text="私钥在本机加密后才写入磁盘，同步到其他电脑也是密文。"
              action={
                <div className="empty-actions">
                  <button type="button" className="btn btn-outline" onClick={() => setDialog("import")}>
                    <Upload size={14} /> 从 ~/.ssh 导入
                  </button>
                  <button type="button" className="btn btn-primary" onClick={() => setDialog("generate")}>
                    <Sparkles size={14} /> 生成 Ed25519
                  </button>
                </div>
              }
            />
          )
      }
    />
  );

  const filters = (items.length > 0 || groups.length > 0) && (
    <GroupChips
      total={items.length}
      groups={groups}
      counts={counts}
      filter={groupFilter}
      onFilter={setGroupFilter}
      current={current}
      onManage={() => setManagerOpen(true)}
    />
  );

  return (
    <ItemsLayout
      title="私钥"
      count={items.length}
      subtitle={modeSubtitle(info?.mode ?? null)}
      actions={
        <>
          {groups.length > 0 && (
            <CurrentGroupSelect
              title="本机当前私钥组，只对这台电脑生效；托盘菜单里也能切换"
              groups={groups}
              current={current}
              onChange={chooseCurrentGroup}
            />
          )}
          <button type="button" className="btn btn-outline" onClick={() => setDialog("import")}>
            <Upload size={14} /> 导入
          </button>
          <button type="button" className="btn btn-primary" onClick={() => setDialog("generate")}>
            <Plus size={14} /> 生成新私钥
          </button>
        </>
      }
      banner={info && <AgentCard info={info} onReload={reloadInfo} onOpenKey={(id) => choose({ kind: "view", id })} />}
      search={search}
      onSearch={setSearch}
      searchPrompt="搜索名称、指纹"
      noMatch="没有匹配的私钥"
      filters={filters}
      loaded={list.loaded}
      rows={visible.map((item) => (
        <SshKeyRow
          key={item.id}
          item={item}
          order={offerOrder(info, item.id)}
          group={groupOf(groups, item.group_id)?.name ?? null}
          active={paneHolds(pane, item.id)}
          onOpen={() => choose({ kind: "view", id: item.id })}
        />
      ))}
      emptyIcon={<KeyRound size={22} />}
      emptyText="导入 ~/.ssh 里已有的私钥，或者生成一把新的 Ed25519。"
      searching={searching}
      pane={right}
    >
      <SshImportDialog
        open={dialog === "import"}
        onOpenChange={(o) => setDialog(o ? "import" : null)}
        groups={groups}
        defaultGroup={defaultGroup}
        onDone={added}
      />
      <SshGenerateDialog
        open={dialog === "generate"}
        onOpenChange={(o) => setDialog(o ? "generate" : null)}
        groups={groups}
        defaultGroup={defaultGroup}
        onDone={added}
      />
      <GroupManagerDialog
        open={managerOpen}
        onOpenChange={setManagerOpen}
        kind="ssh_key"
        groups={groups.map((g) => ({ ...g, count: counts.byGroup.get(g.id) ?? 0 }))}
      />
    </ItemsLayout>
  );
}

// One key of the list: its icon (teal when offered), name and group, algorithm and the start of
// its fingerprint, and its place in the offered order, which a hover turns into the copy of
// its public key.
function SshKeyRow(props: {
  item: ItemSummary;
  order: number;
  group: string | null;
  active: boolean;
  onOpen: () => void;
}) {
  const { item, order } = props;
  const [algorithm, fingerprint] = item.subtitle.split(" · ");
  const copy = () =>
    call("ssh_copy_public", { id: item.id }).then(
      () => toast.success(`已复制 ${item.title} 的公钥`),
      (e) => toast.error(errorMessage(e)),
    );
  return (
    <div className={"list-row item-row ssh-row" + (props.active ? " active" : "")} data-id={item.id}>
      <ProviderBadge provider={null} fallback={item.title} tone={order > 0 ? "teal" : "neutral"} icon={<KeyRound size={14} />} />
      <button type="button" className="row-main row-open" aria-current={props.active || undefined} onClick={props.onOpen}>
        <span className="row-title">
          {item.title}
          {props.group && <small className="row-group">{props.group}</small>}
        </span>
        <span className="row-sub">
          {algorithm}
          {fingerprint && <span className="mono"> · {shortFingerprint(fingerprint)}</span>}
        </span>
      </button>
      <Tip text={order > 0 ? `第 ${order} 个提供给 ssh` : "没有提供给 ssh"}>
        <span className="offer-order">
          {order > 0 ? `#${order}` : "—"}
        </span>
      </Tip>
      <Tip text="复制公钥">
        <button
          type="button"
          className="icon-btn row-copy"
          aria-label="复制公钥"
          onClick={(e) => {
            e.stopPropagation();
            void copy();
          }}
        >
          <Copy size={14} />
        </button>
      </Tip>
    </div>
  );
}
