// The Ctrl+K palette: search every item by name, provider, tag and address, open by keyboard.
import * as RDialog from "@radix-ui/react-dialog";
import { CornerDownLeft, Search } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { call } from "../../api/commands";
import type { ItemSummary } from "../../api/types";
import { ItemBadge } from "../../components/badges";
import { Kbd } from "../../components/basics";
import { fileLine, typeLabel } from "../../lib/items";

export const kPaletteLimit = 30;

export function paletteSecondLine(item: ItemSummary): string {
  const tags = item.tags.map((t) => "#" + t);
  if (item.type === "file") return fileLine(item, tags);
  return item.subtitle || tags.join(" ");
}

export function SearchPalette(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onOpenItem: (item: ItemSummary) => void;
}) {
  const [text, setText] = useState("");
  const [results, setResults] = useState<ItemSummary[]>([]);
  const [selected, setSelected] = useState(0);
  const generation = useRef(0);
  // The results on screen answer the query of this generation; Enter pressed while a newer
  // query is still on its way waits for that answer, so it never opens a stale first row.
  const shownGeneration = useRef(0);
  const enterPending = useRef(false);
  const list = useRef<HTMLDivElement>(null);

  const search = (query: string) => {
    const mine = ++generation.current;
    call("search_items", { query }).then(
      (found) => {
        if (mine !== generation.current) return;
        const shown = found.slice(0, kPaletteLimit);
        shownGeneration.current = mine;
        setResults(shown);
        setSelected(0);
        if (enterPending.current) {
          enterPending.current = false;
          open(shown[0]);
        }
      },
      () => {
        if (mine === generation.current) enterPending.current = false;
      },
    );
  };

  useEffect(() => {
    if (props.open) search("");
    else {
      generation.current++;
      enterPending.current = false;
      setText("");
      setResults([]);
      setSelected(0);
    }
    // Opening the palette runs one search; the later ones follow the typed text.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.open]);

  useEffect(() => {
    list.current?.querySelector(`[data-index="${selected}"]`)?.scrollIntoView({ block: "nearest" });
  }, [selected]);

  const open = (item: ItemSummary | undefined) => {
    if (!item) return;
    props.onOpenChange(false);
    props.onOpenItem(item);
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setSelected((s) => Math.min(s + 1, results.length - 1));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      setSelected((s) => Math.max(s - 1, 0));
    } else if (e.key === "Enter") {
      e.preventDefault();
      if (shownGeneration.current === generation.current) open(results[selected]);
      else enterPending.current = true;
    }
  };

  return (
    <RDialog.Root open={props.open} onOpenChange={props.onOpenChange}>
      <RDialog.Portal>
        <RDialog.Overlay className="dialog-overlay" />
        <RDialog.Content className="palette" onKeyDown={onKeyDown} aria-describedby={undefined}>
          <RDialog.Title className="sr-only">搜索</RDialog.Title>
          <div className="palette-input">
            <Search size={17} />
            <input
              autoFocus
              value={text}
              placeholder="搜索名称、服务商、标签…"
              aria-label="搜索"
              onChange={(e) => {
                setText(e.target.value);
                search(e.target.value);
              }}
            />
            <Kbd>Esc</Kbd>
          </div>
          {/* The field keeps the focus and its arrow keys move the choice; the list itself can take the
              focus too, to be scrolled and chosen from by the keyboard alone. */}
          <div
            className="palette-list"
            ref={list}
            role="listbox"
            aria-label="搜索结果"
            tabIndex={0}
            aria-activedescendant={results.length > 0 ? `palette-option-${selected}` : undefined}
          >
            {results.length === 0 ? (
              <div className="palette-empty">{text !== "" ? "没有匹配的条目" : "保险库还是空的"}</div>
            ) : (
              results.map((item, i) => (
                <div
                  key={item.id}
                  id={`palette-option-${i}`}
                  data-index={i}
                  role="option"
                  aria-selected={i === selected}
                  className={"palette-row" + (i === selected ? " selected" : "")}
                  onMouseMove={() => i !== selected && setSelected(i)}
                  onClick={() => open(item)}
                >
                  <ItemBadge item={item} />
                  <span className="row-main">
                    <span className="row-title">{item.title}</span>
                    <span className={"row-sub" + (item.type === "file" ? "" : " masked")}>
                      {paletteSecondLine(item)}
                    </span>
                  </span>
                  <span className="palette-type">{typeLabel(item.type)}</span>
                  {i === selected && <CornerDownLeft size={14} className="palette-enter" />}
                </div>
              ))
            )}
          </div>
          <footer className="palette-foot">
            <span>
              <Kbd>↑↓</Kbd> 选择
            </span>
            <span>
              <Kbd>Enter</Kbd> 打开
            </span>
            <span className="palette-note">只搜索名称、服务商、标签和仓库地址，不搜索密文内容</span>
          </footer>
        </RDialog.Content>
      </RDialog.Portal>
    </RDialog.Root>
  );
}
