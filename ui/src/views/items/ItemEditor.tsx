// The item form of one type, driven by its field table: new items and edits, the provider and
// its hosting or endpoint choice for API keys, key detection by prefix, groups made in place.
import { Sparkles } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import { Alert } from "../../components/basics";
import { DateField } from "../../components/DateField";
import { GroupSelect, resolveGroup } from "../../components/GroupSelect";
import { SecretInput, TagInput } from "../../components/inputs";
import { Select } from "../../components/Select";
import {
  buildBody, formValuesOf, isSecretKind, isSelfHosted, newFormValues, selfHostedHint, selfHostedOf,
  spansBoth, titleOf, validateForm, type FieldDef, type FormValues, type TypeSchema,
} from "../../lib/fields";
import {
  applyDetection, conventionalEnv, envNameHint, findProvider, openaiAddress, selectedVariant,
  type DetectedProvider,
} from "../../lib/providers";
import { useGroupList } from "../../stores/groupList";
import { useProviderList } from "../../stores/providerList";
import { useLatestLoad } from "../../stores/useEvent";

const kOther = "__other__";

export function ItemEditor(props: {
  type: string;
  schema: TypeSchema;
  id: string | null;
  defaults?: FormValues;
  onSaved: (id: string) => void;
  onCancel: () => void;
}) {
  const { schema, id } = props;
  const editing = id !== null;
  const isApiKey = props.type === "api_key";
  const providers = useProviderList();
  const groupKinds = schema.fields.filter((f) => f.kind === "group");
  const groups = useGroupList(groupKinds[0]?.groupKind ?? "api_key", groupKinds.length > 0);

  const [values, setValues] = useState<FormValues>(() => newFormValues(schema, props.defaults));
  const [stored, setStored] = useState<string[]>([]);
  const [loaded, setLoaded] = useState(!editing);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [detected, setDetected] = useState<DetectedProvider | null>(null);
  const [selfHostedChoice, setSelfHostedChoice] = useState<boolean | null>(null);
  const [typingProvider, setTypingProvider] = useState(false);
  const [newGroupNames, setNewGroupNames] = useState<Record<string, string>>({});
  const startDetect = useLatestLoad();
  const valuesRef = useRef(values);
  valuesRef.current = values;
  const detectedRef = useRef(detected);
  detectedRef.current = detected;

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
      if (e.key === "Escape" && !e.defaultPrevented && !document.querySelector(".dialog")) onCancel();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onCancel]);

  const set = (key: string, value: string) => setValues((v) => ({ ...v, [key]: value }));

  const provider = values.provider ?? "";
  const spec = findProvider(providers, provider);
  const variant = selectedVariant(spec, values.variant);
  const hosting = isApiKey ? selfHostedOf(provider) : null;
  const selfHosted = isSelfHosted(selfHostedChoice, values.base_url ?? "");
  const variable = conventionalEnv(spec, variant);
  const otherShown = typingProvider || (provider.trim() !== "" && providers.length > 0 && !spec);

  const changeKey = (key: string) => {
    set("key", key);
    if (!isApiKey) return;
    const trimmed = key.trim();
    const settle = (next: DetectedProvider | null) => {
      const current = valuesRef.current;
      const choice = applyDetection(
        { provider: current.provider ?? "", variant: current.variant ?? "" },
        detectedRef.current,
        next,
      );
      setDetected(next);
      if (choice.provider !== (current.provider ?? "")) {
        setSelfHostedChoice(null);
        setTypingProvider(false);
      }
      setValues((v) => ({ ...v, provider: choice.provider, variant: choice.variant }));
    };
    if (trimmed === "") {
      startDetect(() => Promise.resolve(null), (r) => r.ok && settle(null));
      return;
    }
    startDetect(
      () => call("detect_provider", { key: trimmed }),
      (r) => settle(r.ok ? r.value : null),
    );
  };

  const chooseProvider = (choice: string) => {
    setSelfHostedChoice(null);
    if (choice === kOther) {
      setTypingProvider(true);
      setValues((v) => ({ ...v, provider: spec ? "" : v.provider, variant: "" }));
      return;
    }
    setTypingProvider(false);
    setValues((v) => ({ ...v, provider: choice, variant: "" }));
  };

  const hidden = (f: FieldDef): boolean => {
    if (!isApiKey) return false;
    if (f.key === "variant") return !hosting && (spec?.variants.length ?? 0) < 2;
    if (f.key === "base_url") return !!hosting && !selfHosted;
    return false;
  };

  const submit = async () => {
    const refusal = validateForm({ schema, values, editing, stored, hosting, selfHosted });
    if (refusal) {
      setError(refusal);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const resolved: Record<string, string | null> = {};
      for (const f of groupKinds)
        resolved[f.key] = await resolveGroup(f.groupKind!, values[f.key] ?? "", newGroupNames[f.key] ?? "");
      const body = buildBody({ schema, values, editing, stored, groups: resolved, detected });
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
    if (isApiKey && f.key === "env_name" && variable) return `${variable}（约定）`;
    if (isApiKey && f.key === "base_url") {
      if (hosting && selfHosted) return hosting.example;
      const address = spec?.id === "anthropic" ? variant?.anthropic : openaiAddress(variant);
      if (address) return address;
    }
    return f.prompt;
  };

  const hintOf = (f: FieldDef): string | null => {
    if (!isApiKey) return null;
    const value = (values[f.key] ?? "").trim();
    if (f.key === "env_name" && value === "") return envNameHint(provider, spec, variable);
    if (f.key === "base_url") {
      if (hosting && selfHosted) return selfHostedHint(hosting, values.base_url ?? "");
      if (variant) {
        if (value === "") return "走中转时填写；留空用约定的入口";
        return spec?.id === "anthropic"
          ? "走中转：指定给 Claude Code 时用这个地址"
          : "走中转：指定给 Codex / OpenAI SDK 时用这个地址";
      }
      if (provider.trim() !== "" && !spec) return "指定给 Claude Code 或 Codex 时都用这个地址";
    }
    return null;
  };

  const labelOf = (f: FieldDef) => (f.key === "base_url" && hosting && selfHosted ? "服务器地址" : f.label);

  const control = (f: FieldDef) => {
    const value = values[f.key] ?? "";
    const common = { id: `field-${f.key}`, className: "input" + (f.mono ? " mono" : "") };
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
            onChange={(e) => (f.key === "key" ? changeKey(e.target.value) : set(f.key, e.target.value))}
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
      case "provider":
        return (
          <>
            <Select
              id={common.id}
              value={otherShown ? kOther : spec?.id ?? ""}
              onChange={chooseProvider}
              options={[
                { value: "", label: "未指定" },
                ...providers.map((p) => ({ value: p.id, label: p.label })),
                { separator: true },
                { value: kOther, label: "其他…" },
              ]}
            />
            {otherShown && (
              <input className="input" autoFocus placeholder="服务商名称，如 minimax" value={provider}
                aria-label="服务商名称" onChange={(e) => set("provider", e.target.value)} />
            )}
            {spec && detected && detected.provider === spec.id && (
              <div className="field-note detected">
                <Sparkles size={12} /> 按 Key 前缀识别为 {spec.label}
              </div>
            )}
          </>
        );
      case "variant":
        if (hosting)
          return (
            <div className="segmented" role="radiogroup">
              {[hosting.official, "自托管"].map((label, i) => {
                const on = (i === 1) === selfHosted;
                return (
                  <button key={label} type="button" role="radio" aria-checked={on} className={"segment" + (on ? " on" : "")}
                    onClick={() => {
                      setSelfHostedChoice(i === 1);
                      if (i === 0) set("base_url", "");
                    }}>
                    {label}
                  </button>
                );
              })}
            </div>
          );
        return (
          <>
            <Select
              id={common.id}
              value={variant?.id ?? ""}
              onChange={(v) => set("variant", v)}
              options={(spec?.variants ?? []).map((v) => ({ value: v.id, label: v.label }))}
            />
            {variant && <VariantAddresses variant={variant} />}
          </>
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
        {schema.fields.filter((f) => !hidden(f)).map((f) => {
          const hint = hintOf(f);
          return (
            <div key={f.key} className={"field" + (spansBoth(f) ? " wide" : "")}>
              <label className="field-label" htmlFor={`field-${f.key}`}>
                {f.key === "variant" && hosting ? "部署方式" : labelOf(f)}
                {(f.required || (f.key === "base_url" && hosting && selfHosted)) && <span className="required">*</span>}
              </label>
              {control(f)}
              {hint && <div className="field-note">{hint}</div>}
            </div>
          );
        })}
      </div>
      {storedSecrets && <p className="field-note">敏感字段留空表示保持原值不变。</p>}
    </form>
  );
}

// A variant's addresses under its select, and its note.
function VariantAddresses(props: { variant: NonNullable<ReturnType<typeof selectedVariant>> }) {
  const v = props.variant;
  const rows: [string, string][] = [];
  if (v.anthropic) rows.push(["Anthropic", v.anthropic]);
  if (v.responses) rows.push([v.responses === v.chat ? "OpenAI" : "Responses", v.responses]);
  if (v.chat && v.chat !== v.responses) rows.push(["Chat", v.chat]);
  return (
    <div className="variant-addresses">
      {rows.map(([label, url]) => (
        <div key={label} className="address-row">
          <span className="address-label">{label}</span>
          <span className="mono">{url}</span>
        </div>
      ))}
      {v.note && <div className="tool-note">{v.note}</div>}
    </div>
  );
}
