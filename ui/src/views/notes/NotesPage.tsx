// The notes page: the searchable list with its tag chips, and on the right the note's detail or
// its editor; an editor with unsaved changes is left only after the user agreed to drop them.
import { Plus, ScrollText } from "lucide-react";
import { useCallback, useState } from "react";
import { ProviderBadge } from "../../components/badges";
import { kSchemas } from "../../lib/fields";
import { facetsOf, filterByFacet, noteLine } from "../../lib/itemFilters";
import { useItemList } from "../../stores/itemList";
import { copyMainField } from "../items/copyMainField";
import { EmptyPane, FacetChips, ItemRow, ItemsLayout } from "../items/ItemList";
import { ItemPane, paneHolds } from "../items/ItemPane";
import { useItemPane } from "../items/useItemPane";
import type { PageFocus } from "../shell/pageFocus";
import { DiscardChangesDialog } from "./DiscardChangesDialog";
import { NoteDetail } from "./NoteDetail";
import { NoteEditor, type SavedNoteInfo } from "./NoteEditor";
import "./notes.css";

const kType = "note";
const kSchema = kSchemas.note;

export function NotesPage(props: PageFocus) {
  const [search, setSearch] = useState("");
  const list = useItemList({ type: kType, query: search });
  const [facet, setFacet] = useState<string | null>(null);

  const items = list.items;
  const facets = facetsOf(kType, items);
  const activeFacet = facets.some((f) => f.value === facet) ? facet : null;
  const visible = filterByFacet(kType, items, activeFacet);
  const { pane, setPane, choose, showSaved, setDirty, pending, keepEditing, discardChanges } = useItemPane({
    visible,
    loaded: list.loaded,
    focusId: props.focusId,
    onFocusHandled: props.onFocusHandled,
  });

  // A note saved as a password list opens with the form for its first account.
  const onSaved = useCallback(
    (id: string, info: SavedNoteInfo | null) => showSaved(id, info?.format === "password_list"),
    [showSaved],
  );
  const searching = search.trim() !== "" || activeFacet !== null;

  const right = (
    <ItemPane
      pane={pane}
      detail={(id, autoAdd) => (
        <NoteDetail
          id={id}
          autoAddAccount={autoAdd}
          onEdit={() => setPane({ kind: "edit", id })}
          onDeleted={() => setPane({ kind: "none" })}
        />
      )}
      editor={(id) => (
        <NoteEditor
          id={id}
          onSaved={onSaved}
          onDirtyChange={setDirty}
          onCancel={() => setPane({ kind: "view", id })}
        />
      )}
      newForm={() => (
        <NoteEditor id={null} onSaved={onSaved} onDirtyChange={setDirty} onCancel={() => setPane({ kind: "none" })} />
      )}
      empty={() => (
        <EmptyPane
          hasItems={items.length > 0}
          icon={<ScrollText size={24} />}
          first="添加第一个笔记"
          newLabel={kSchema.newLabel}
          onNew={() => setPane({ kind: "new" })}
        />
      )}
    />
  );

  return (
    <ItemsLayout
      title={kSchema.label}
      count={items.length}
      subtitle="隐私文本、密码清单，内容加密保存"
      actions={
        <button type="button" className="btn btn-primary" onClick={() => choose({ kind: "new" })}>
          <Plus size={14} /> {kSchema.newLabel}
        </button>
      }
      search={search}
      onSearch={setSearch}
      filters={<FacetChips total={items.length} facets={facets} active={activeFacet} onChoose={setFacet} />}
      loaded={list.loaded}
      rows={visible.map((item) => (
        <ItemRow
          key={item.id}
          item={item}
          badge={<ProviderBadge provider={null} fallback={item.title} icon={<ScrollText size={14} />} />}
          line={noteLine(item)}
          mono={false}
          group={null}
          chips={[]}
          active={paneHolds(pane, item.id)}
          onOpen={() => choose({ kind: "view", id: item.id })}
          onCopy={copyMainField(item)}
        />
      ))}
      emptyIcon={<ScrollText size={22} />}
      emptyText="适合放隐私文本和密码清单。"
      searching={searching}
      pane={right}
    >
      <DiscardChangesDialog open={pending !== null} onKeep={keepEditing} onDiscard={discardChanges} />
    </ItemsLayout>
  );
}
