// The item form of one type, driven by its field table: new items and edits, groups made in
// place, and the parts its type adds (the API key's provider and endpoint, views/api_keys/).
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { Alert, FieldError } from "../../components/basics";
import { DateField } from "../../components/DateField";
import { GroupSelect, resolveGroup } from "../../components/GroupSelect";
import { SecretInput, TagInput } from "../../components/inputs";
import { isFreeEscape } from "../../components/escape";
import { useFieldErrors } from "../../components/useFieldErrors";
import {
  buildBody, formValuesOf, isSecretKind, newFormValues, spansBoth, titleOf, formRefusal, type FieldDef,
  type FormValues, type TypeSchema,
} from "../../lib/fields";
import { useGroupList } from "../../stores/groupList";
import { useNoParts, type UseEditorParts } from "./editorParts";

export function ItemEditor(props: {
  type: string;
  schema: TypeSchema;
  id: string | null;
  defaults?: FormValues;
  // The type's own parts of the form; the field table alone without them.
  useParts?: UseEditorParts;
  onSaved: (id: string) => void;
  onCancel: () => void;
}) {
  const { schema, id } = props;
  const editing = id !== null;
  const groupKinds = schema.fields.filter((f) => f.kind === "group");
  const groups = useGroupList(groupKinds[0]?.groupKind ?? "api_key", groupKinds.length > 0);

  const [values, setValues] = useState<FormValues>(() => newFormValues(schema, props.defaults));
  const [stored, setStored] = useState<string[]>([]);
  const [loaded, setLoaded] = useState(!editing);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [newGroupNames, setNewGroupNames] = useState<Record<string, string>>({});
  const valuesRef = useRef(values);
  valuesRef.current = values;
  const useParts = props.useParts ?? useNoParts;
  const parts = useParts({ values, valuesRef, setValues });
  const fieldErrors = useFieldErrors<string>(values, (key) => `field-${key}`);

  useEffect(() => {
    if (!id) return;
    call("get_item", { id }).then(
      (item) => {
        setValues(formValuesOf(schema, item.data ?? {}));
        setStored(item.secret_fields ?? []);
        setLoaded(true);
      },
      (e) => {
        setError(errorMessage(e));
        setLoaded(true);
      },
    );
  }, [id, schema]);

  const { onCancel } = props;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isFreeEscape(e)) onCancel();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onCancel]);

  const set = (key: string, value: string) => {
    if (!parts.change(key, value)) setValues((v) => ({ ...v, [key]: value }));
  };

  const submit = async () => {
    const refusal = formRefusal({ schema, values, editing, stored, ...parts.check });
    if (refusal) {
      fieldErrors.refuse(refusal.field, refusal.message);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const resolved: Record<string, string | null> = {};
      for (const f of groupKinds)
        resolved[f.key] = await resolveGroup(f.groupKind!, values[f.key] ?? "", newGroupNames[f.key] ?? "");
      const body = buildBody({ schema, values, editing, stored, groups: resolved, detected: parts.detected });
      const saved = editing
        ? await call("update_item", { id, data: body })
        : await call("create_item", { itemType: props.type, data: body });
      setSaving(false);
      toast.success(editing ? "已保存" : "已添加", { description: saved.title });
      props.onSaved(saved.id);
    } catch (e) {
      setSaving(false);
      setError(errorMessage(e));
    }
  };

  const promptOf = (f: FieldDef): string | undefined => {
    if (isSecretKind(f.kind) && editing && stored.includes(f.key))
      return f.kind === "secret" ? "已保存 · 留空保持不变" : "已保存 · 留空保持不变；输入新内容将整体替换";
    return parts.prompt(f) ?? f.prompt;
  };

  const control = (f: FieldDef) => {
    const value = values[f.key] ?? "";
    const common = { id: `field-${f.key}`, className: "input" + (f.mono ? " mono" : "") };
    const own = parts.control(f, common.id);
    if (own !== null) return own;
    switch (f.kind) {
      case "secret":
        return (
          <SecretInput
            id={common.id}
            className={f.mono ? "mono" : undefined}
            secret
            autoComplete="off"
            spellCheck={false}
            value={value}
            placeholder={promptOf(f)}
            onChange={(e) => set(f.key, e.target.value)}
          />
        );
      case "secret-textarea":
        return (
          <textarea {...common} rows={10} spellCheck={false} value={value} placeholder={promptOf(f)}
            onChange={(e) => set(f.key, e.target.value)} />
        );
      case "textarea":
        return <textarea {...common} rows={3} value={value} onChange={(e) => set(f.key, e.target.value)} />;
      case "tags":
        return <TagInput value={value} onChange={(v) => set(f.key, v)} />;
      case "date":
        return <DateField id={common.id} value={value} onChange={(v) => set(f.key, v)} />;
      case "select":
        return (
          <div className="segmented" role="radiogroup">
            {(f.options ?? []).map((o) => (
              <button key={o.value} type="button" role="radio" aria-checked={value === o.value}
                className={"segment" + (value === o.value ? " on" : "")} onClick={() => set(f.key, o.value)}>
                {o.label}
              </button>
            ))}
          </div>
        );
      case "group":
        return (
          <GroupSelect
            id={common.id}
            groups={groups}
            value={value}
            onChange={(v) => set(f.key, v)}
            newName={newGroupNames[f.key] ?? ""}
            onNewName={(n) => setNewGroupNames((m) => ({ ...m, [f.key]: n }))}
            noneLabel={f.groupKind === "repo" ? "未分组" : "公用（不入组）"}
          />
        );
      default:
        return (
          <input {...common} value={value} placeholder={promptOf(f)} spellCheck={false}
            onChange={(e) => set(f.key, e.target.value)} />
        );
    }
  };

  const storedSecrets = editing && schema.fields.some((f) => isSecretKind(f.kind) && stored.includes(f.key));
  return (
    <form
      className="item-editor"
      onSubmit={(e) => {
        e.preventDefault();
        if (!saving) submit();
      }}
    >
      <header className="editor-head">
        <div>
          <div className="eyebrow">{editing ? "EDIT" : "NEW"}</div>
          <h2 className="editor-title">{editing ? `编辑 · ${titleOf(schema, values)}` : schema.newLabel}</h2>
        </div>
        <div className="editor-actions">
          <button type="button" className="btn btn-outline" onClick={props.onCancel}>
            取消
          </button>
          <button type="submit" className="btn btn-primary" disabled={saving || !loaded}>
            {saving ? "保存中…" : editing ? "保存" : "添加"}
          </button>
        </div>
      </header>
      {error && <Alert>{error}</Alert>}
      <div className="editor-grid">
        {schema.fields.filter((f) => !parts.hidden(f)).map((f) => {
          const hint = parts.hint(f);
          return (
            <div key={f.key} className={"field" + (spansBoth(f) ? " wide" : "")}>
              <label className="field-label" htmlFor={`field-${f.key}`}>
                {parts.label(f) ?? f.label}
                {(f.required || parts.required(f)) && <span className="required">*</span>}
              </label>
              {control(f)}
              {fieldErrors.errors[f.key] && <FieldError>{fieldErrors.errors[f.key]}</FieldError>}
              {hint && <div className="field-note">{hint}</div>}
            </div>
          );
        })}
      </div>
      {storedSecrets && <p className="field-note">敏感字段留空表示保持原值不变。</p>}
    </form>
  );
}
