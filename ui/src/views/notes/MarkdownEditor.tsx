// The Markdown editor, loaded on first use as its own module: a source editor with the toolbar
// and its keys, and the preview beside or instead of it.
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { syntaxHighlighting, syntaxTree } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView, keymap, placeholder, type KeyBinding } from "@codemirror/view";
import {
  Bold, Code, Columns2, Eye, Heading, Italic, Link, List, ListChecks, ListOrdered, Minus, PenLine, Quote,
  SquareCode, Strikethrough, Table,
} from "lucide-react";
import { useDeferredValue, useEffect, useRef, useState, type ReactNode } from "react";
import { Menu } from "../../components/Menu";
import { ctrlShortcut, shortcutLabel } from "../../lib/format";
import {
  offeredEditorModes, readEditorMode, shownEditorMode, kSplitMinWidth, writeEditorMode, type EditorMode,
} from "../../lib/notes/editorMode";
import {
  insertBlock, insertLink, pastedLink, toggleInline, toggleLines, type Edit, type InlineKind, type LineKind, type Range,
} from "../../lib/notes/markdownEdits";
import { toggleTaskLine } from "../../lib/notes/taskLines";
import { markdownHighlight } from "./markdownHighlight";
import { MarkdownView } from "./MarkdownView";
import { Tip } from "../../components/Tip";

type Action = (state: EditorState) => Edit;

const ranges = (state: EditorState): Range[] => state.selection.ranges.map((r) => ({ from: r.from, to: r.to }));
const inline = (kind: InlineKind): Action => (s) => toggleInline(s.doc.toString(), ranges(s), kind);
const lines = (kind: LineKind): Action => (s) => toggleLines(s.doc.toString(), ranges(s), kind);
const block = (kind: "code" | "table" | "rule"): Action => (s) => {
  const main = s.selection.main;
  return insertBlock(s.doc.toString(), { from: main.from, to: main.to }, kind);
};
const link: Action = (s) => insertLink(s.doc.toString(), ranges(s));

function apply(view: EditorView, action: Action) {
  const edit = action(view.state);
  view.dispatch({
    changes: edit.changes,
    selection: edit.selection
      ? EditorSelection.create(edit.selection.map((r) => EditorSelection.range(r.from, r.to)))
      : undefined,
    scrollIntoView: true,
    userEvent: "input",
  });
  view.focus();
}

// Syntax nodes inside which a pasted address stays text.
const kNotPlain = new Set(["InlineCode", "FencedCode", "CodeBlock", "Link", "Image", "URL", "Autolink", "CodeText"]);

function inPlainText(state: EditorState, from: number, to: number): boolean {
  for (const pos of [from, to]) {
    let node = syntaxTree(state).resolveInner(pos, 0);
    for (;;) {
      if (kNotPlain.has(node.name)) return false;
      if (!node.parent) break;
      node = node.parent;
    }
  }
  return true;
}

const kKeys: [string, Action][] = [
  ["Mod-b", inline("bold")],
  ["Mod-i", inline("italic")],
  ["Mod-k", link],
  ["Mod-e", inline("code")],
  ["Mod-Shift-x", inline("strike")],
  ["Mod-Alt-1", lines("h1")],
  ["Mod-Alt-2", lines("h2")],
  ["Mod-Alt-3", lines("h3")],
  ["Mod-Shift-7", lines("number")],
  ["Mod-Shift-8", lines("bullet")],
  ["Mod-Shift-9", lines("task")],
];

const kModeLabels: Record<EditorMode, { label: string; icon: ReactNode }> = {
  edit: { label: "编辑", icon: <PenLine size={13} /> },
  split: { label: "分栏", icon: <Columns2 size={13} /> },
  preview: { label: "预览", icon: <Eye size={13} /> },
};

export default function MarkdownEditor(props: { initial: string; onChange: (text: string) => void; autoFocus?: boolean }) {
  const wrapper = useRef<HTMLDivElement>(null);
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const onChange = useRef(props.onChange);
  onChange.current = props.onChange;
  const [text, setText] = useState(props.initial);
  const preview = useDeferredValue(text);
  const [mode, setMode] = useState<EditorMode>(() => readEditorMode(safeStorage()));
  const [narrow, setNarrow] = useState(false);
  const shown = shownEditorMode(mode, narrow);
  const shownRef = useRef(shown);
  shownRef.current = shown;

  const chooseMode = (next: EditorMode) => {
    setMode(next);
    writeEditorMode(safeStorage(), next);
    if (next !== "preview") window.setTimeout(() => view.current?.focus(), 0);
  };

  // A toolbar action taken while only the preview shows brings the source back first.
  const run = (action: Action) => {
    if (shownRef.current === "preview") chooseMode("split");
    if (view.current) apply(view.current, action);
  };
  const runRef = useRef(run);
  runRef.current = run;

  useEffect(() => {
    const bindings: KeyBinding[] = kKeys.map(([key, action]) => ({
      key,
      preventDefault: true,
      run: () => {
        runRef.current(action);
        return true;
      },
    }));
    const state = EditorState.create({
      doc: props.initial,
      extensions: [
        history(),
        keymap.of([...bindings, ...defaultKeymap, ...historyKeymap]),
        markdown({ base: markdownLanguage, codeLanguages: languages, completeHTMLTags: false, pasteURLAsLink: false }),
        syntaxHighlighting(markdownHighlight),
        EditorView.lineWrapping,
        placeholder("用 Markdown 写点什么… 工具栏或快捷键可以加标题、列表、链接"),
        EditorView.contentAttributes.of({ spellcheck: "false", autocorrect: "off", "aria-label": "Markdown 源码" }),
        EditorView.updateListener.of((u) => {
          if (!u.docChanged) return;
          const next = u.state.doc.toString();
          setText(next);
          onChange.current(next);
        }),
        EditorView.domEventHandlers({
          paste: (event, v) => {
            const pasted = event.clipboardData?.getData("text/plain") ?? "";
            const main = v.state.selection.main;
            if (main.empty || v.state.selection.ranges.length > 1) return false;
            const made = pastedLink(v.state.sliceDoc(main.from, main.to), pasted);
            if (!made || !inPlainText(v.state, main.from, main.to)) return false;
            event.preventDefault();
            v.dispatch({ changes: { from: main.from, to: main.to, insert: made }, userEvent: "input.paste" });
            return true;
          },
        }),
      ],
    });
    const editor = new EditorView({ state, parent: host.current! });
    view.current = editor;
    if (props.autoFocus) editor.focus();
    return () => {
      editor.destroy();
      view.current = null;
    };
    // The editor is made once; its first text and focus are read only then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const element = wrapper.current;
    if (!element) return;
    const observer = new ResizeObserver(([entry]) => setNarrow(entry.contentRect.width < kSplitMinWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // Ticking a task box in the preview rewrites that source line.
  const toggleTask = (line: number) => {
    const v = view.current;
    if (!v || line + 1 > v.state.doc.lines) return;
    const source = v.state.doc.line(line + 1);
    const next = toggleTaskLine(source.text, 0);
    if (next !== source.text) v.dispatch({ changes: { from: source.from, to: source.to, insert: next }, userEvent: "input" });
  };

  const tool = (title: string, icon: ReactNode, action: Action) => (
    <Tip text={title}>
      <button
        type="button"
        className="md-tool"
        aria-label={title}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => run(action)}
      >
        {icon}
      </button>
    </Tip>
  );
  const key = (k: string) => ctrlShortcut(k);

  return (
    <div className={`md-editor mode-${shown}`} ref={wrapper}>
      <div className="md-toolbar" role="toolbar">
        <div className="md-heading-menu">
          <Menu
            label="标题"
            entries={([1, 2, 3] as const).map((n) => ({
              kind: "item" as const,
              label: (
                <>
                  <span>标题 {n}</span>
                  <small className="menu-key">{shortcutLabel(`CommandOrControl+Alt+${n}`)}</small>
                </>
              ),
              onSelect: () => run(lines(`h${n}`)),
            }))}
            align="start"
            tip="标题"
            trigger={
              <button type="button" className="md-tool" aria-label="标题" onMouseDown={(e) => e.preventDefault()}>
                <Heading size={14} />
              </button>
            }
          />
        </div>
        {tool(`粗体（${key("B")}）`, <Bold size={14} />, inline("bold"))}
        {tool(`斜体（${key("I")}）`, <Italic size={14} />, inline("italic"))}
        {tool(`删除线（${key("Shift+X")}）`, <Strikethrough size={14} />, inline("strike"))}
        <span className="md-sep" />
        {tool(`行内代码（${key("E")}）`, <Code size={14} />, inline("code"))}
        {tool("代码块", <SquareCode size={14} />, block("code"))}
        {tool(`链接（${key("K")}）`, <Link size={14} />, link)}
        {tool("引用", <Quote size={14} />, lines("quote"))}
        <span className="md-sep" />
        {tool(`无序列表（${key("Shift+8")}）`, <List size={14} />, lines("bullet"))}
        {tool(`有序列表（${key("Shift+7")}）`, <ListOrdered size={14} />, lines("number"))}
        {tool(`任务列表（${key("Shift+9")}）`, <ListChecks size={14} />, lines("task"))}
        <span className="md-sep" />
        {tool("表格", <Table size={14} />, block("table"))}
        {tool("分割线", <Minus size={14} />, block("rule"))}
        <div className="segmented md-modes" role="radiogroup" aria-label="模式">
          {offeredEditorModes(narrow).map((m) => (
            <Tip text={kModeLabels[m].label}>
              <button
                key={m}
                type="button"
                role="radio"
                aria-checked={shown === m}
                aria-label={kModeLabels[m].label}
                className={"segment" + (shown === m ? " on" : "")}
                onClick={() => shown !== m && chooseMode(m)}
              >
                {kModeLabels[m].icon}
                {!narrow && <span>{kModeLabels[m].label}</span>}
              </button>
            </Tip>
          ))}
        </div>
      </div>
      <div className="md-panes">
        <div className="md-source" ref={host} hidden={shown === "preview"} />
        {shown !== "edit" && (
          <div className="md-preview">
            {preview.trim() === "" ? (
              <p className="note-empty">预览会显示在这里</p>
            ) : (
              <MarkdownView source={preview} onToggleTask={toggleTask} />
            )}
          </div>
        )}
      </div>
    </div>
  );
}

function safeStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}
