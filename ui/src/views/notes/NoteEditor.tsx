// The note editor: title, format and tags, and the text as a text area or the Markdown editor;
// a password list with accounts keeps its format and shows what is managed in the detail pane.
import { Info, KeyRound } from "lucide-react";
import { lazy, useEffect, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { Alert, FieldError } from "../../components/basics";
import { useFieldErrors } from "../../components/useFieldErrors";
import { TagInput } from "../../components/inputs";
import { LazyModule } from "../../components/LazyModule";
import { kFormatOptions } from "../../lib/fields";
import { ctrlShortcut } from "../../lib/format";
import { accountsOf } from "../../lib/notes/accounts";
import {
  formatLocked, kNewNoteForm, noteBodyToSave, noteEditorTitle, noteFormDirty, noteFormOf, showsAccountInfo,
  type NoteForm, type NoteFormat,
} from "../../lib/notes/noteForm";
import { DiscardChangesDialog } from "./DiscardChangesDialog";
import { hasBody } from "./noteItem";
import { isFreeEscape } from "../../components/escape";
import { Tip } from "../../components/Tip";

const MarkdownEditor = lazy(() => import("./MarkdownEditor"));

export interface SavedNoteInfo {
  format: NoteFormat;
}

export function NoteEditor(props: {
  id: string | null;
  onSaved: (id: string, info: SavedNoteInfo | null) => void;
  onCancel: () => void;
  // Told whenever the form becomes dirty or clean, so that the page can ask before leaving it.
  onDirtyChange?: (dirty: boolean) => void;
}) {
  const { id } = props;
  const editing = id !== null;
  const [form, setForm] = useState<NoteForm>(kNewNoteForm);
  const [saved, setSaved] = useState<NoteForm>(kNewNoteForm);
  const [stored, setStored] = useState<Record<string, unknown>>({});
  const [accounts, setAccounts] = useState(0);
  const [loaded, setLoaded] = useState(!editing);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const formRef = useRef<HTMLFormElement>(null);

  useEffect(() => {
    if (!id) return;
    (async () => {
      const item = await call("get_item", { id });
      const body = hasBody(item) ? await call("reveal_field", { id, field: "body" }) : "";
      const data = item.data ?? {};
      const next = noteFormOf(data, body);
      setStored(data);
      setAccounts(accountsOf(data).length);
      setForm(next);
      setSaved(next);
      setLoaded(true);
    })().catch((e) => setLoadError(errorMessage(e)));
  }, [id]);

  const dirty = noteFormDirty(form, saved);
  const { onDirtyChange } = props;
  useEffect(() => onDirtyChange?.(dirty), [dirty, onDirtyChange]);
  useEffect(() => () => onDirtyChange?.(false), [onDirtyChange]);
  const infoShown = showsAccountInfo(form, accounts);
  const locked = formatLocked(editing, saved.format, accounts);
  const fieldErrors = useFieldErrors({ title: form.title });
  const set = <K extends keyof NoteForm>(key: K, value: NoteForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const cancel = () => (dirty ? setLeaving(true) : props.onCancel());

  const save = async () => {
    if (saving || !loaded) return;
    const title = form.title.trim();
    if (title === "") {
      fieldErrors.refuse("title", "标题不能为空");
      return;
    }
    const body = noteBodyToSave(stored, form, { editing, infoShown });
    setSaving(true);
    setError(null);
    try {
      if (editing) {
        const answer = await call("update_item", { id, data: body });
        toast.success("已保存", { description: answer?.title ?? title });
        const { body: _text, ...kept } = body;
        setSaved(form);
        setStored(kept);
        setSaving(false);
        props.onSaved(id, null);
      } else {
        const created = await call("create_item", { itemType: "note", data: body });
        toast.success("已添加", { description: created.title ?? title });
        setSaved(form);
        setSaving(false);
        props.onSaved(created.id, { format: form.format });
      }
    } catch (failure) {
      setSaving(false);
      setError(errorMessage(failure));
    }
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && e.key.toLowerCase() === "s") {
      e.preventDefault();
      save();
    } else if (!dirty && isFreeEscape(e)) {
      props.onCancel();
    }
  };

  const header = (
    <header className="editor-head">
      <div>
        <div className="eyebrow">{editing ? "EDIT" : "NEW"}</div>
        <h2 className="editor-title">{noteEditorTitle(editing, saved.title, form.format)}</h2>
        {/* Its line is kept while hidden, so that the form does not move when it appears. */}
        <div className={dirty ? "editor-dirty" : "editor-dirty is-clean"} aria-hidden={!dirty}>
          未保存 · {ctrlShortcut("S")} 保存
        </div>
      </div>
      <div className="editor-actions">
        <button type="button" className="btn btn-outline" onClick={cancel}>
          取消
        </button>
        <button type="submit" className="btn btn-primary" disabled={saving || !loaded}>
          {saving ? "保存中…" : editing ? "保存" : "添加"}
        </button>
      </div>
    </header>
  );

  let bodyArea: ReactNode;
  if (!loaded) bodyArea = loadError ? <Alert>{loadError}</Alert> : <div className="shimmer editor-skeleton" />;
  else if (infoShown) bodyArea = <AccountInfo editing={editing} accounts={accounts} />;
  else if (form.format === "markdown")
    bodyArea = (
      <LazyModule
        loading={<div className="shimmer editor-skeleton-line" aria-busy="true" />}
        failed={<TextBody form={form} onChange={(v) => set("body", v)} failed />}
      >
        <MarkdownEditor key={id ?? "new"} initial={form.body} onChange={(v) => set("body", v)} />
      </LazyModule>
    );
  else bodyArea = <TextBody form={form} onChange={(v) => set("body", v)} />;

  return (
    <form
      ref={formRef}
      className="item-editor note-editor"
      onKeyDown={onKeyDown}
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      {header}
      {loaded && (
        <div className="editor-grid">
          <label className="field wide">
            <span className="field-label">
              标题<span className="required">*</span>
            </span>
            <input
              id={fieldErrors.id("title")}
              className="input"
              autoFocus={!editing}
              value={form.title}
              placeholder={form.format === "password_list" ? "如 家里的设备、工作账号" : "如 路由器设置、读书笔记"}
              aria-invalid={fieldErrors.invalid("title")}
              onChange={(e) => set("title", e.target.value)}
            />
            {fieldErrors.errors.title && <FieldError>{fieldErrors.errors.title}</FieldError>}
          </label>
          <div className="field format-field">
            <span className="field-label">格式</span>
            {locked ? (
              <Tip text="已有账号的密码清单不能换格式">
                <span className="format-locked">
                  <KeyRound size={13} /> 密码清单 · {accounts} 个账号
                </span>
              </Tip>
            ) : (
              <div className="segmented" role="radiogroup" aria-label="格式">
                {kFormatOptions.map((o) => (
                  <button
                    key={o.value}
                    type="button"
                    role="radio"
                    aria-checked={form.format === o.value}
                    className={"segment" + (form.format === o.value ? " on" : "")}
                    onClick={() => set("format", o.value as NoteFormat)}
                  >
                    {o.label}
                  </button>
                ))}
              </div>
            )}
          </div>
          <div className="field">
            <span className="field-label">标签</span>
            <TagInput value={form.tags} onChange={(v) => set("tags", v)} />
          </div>
        </div>
      )}
      <div className="note-editor-body">{bodyArea}</div>
      {error && <Alert>{error}</Alert>}
      <DiscardChangesDialog
        open={leaving}
        onKeep={() => setLeaving(false)}
        onDiscard={() => {
          setLeaving(false);
          props.onCancel();
        }}
      />
    </form>
  );
}

function TextBody(props: { form: NoteForm; onChange: (v: string) => void; failed?: boolean }) {
  const list = props.form.format === "password_list";
  return (
    <>
      {props.failed && <div className="tool-note">Markdown 编辑器没有加载成功，可以先在这里编辑源码。</div>}
      {list && (
        <div className="tool-note">文本格式的密码清单。保存后在详情里点“转换为账号清单”，账号和密码会分开保存。</div>
      )}
      <textarea
        className={"input note-textarea" + (list || props.failed ? " mono" : "")}
        aria-label="内容"
        spellCheck={false}
        placeholder="写点什么…"
        value={props.form.body}
        onChange={(e) => props.onChange(e.target.value)}
      />
    </>
  );
}

function AccountInfo(props: { editing: boolean; accounts: number }) {
  return (
    <div className="account-info">
      <div className="account-info-title">
        <Info size={14} /> {props.editing ? `账号在详情里逐个管理（${props.accounts} 个）` : "保存后添加账号"}
      </div>
      <p>· 每个账号有名称、账号、网址、备注，账号明文显示、一键复制</p>
      <p>· 密码默认隐藏，单独显示 10 秒或复制（剪贴板稍后自动清空）</p>
      <p>· 改密码可以手输或一键生成强密码，旧密码保留最近 5 个，随时找回</p>
      <p className="account-info-foot">
        <KeyRound size={12} /> 完整的密码表不会发给界面，密码只在你点“显示”时取出一条。
      </p>
    </div>
  );
}
