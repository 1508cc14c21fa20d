// The API key's parts of the item form: the provider with its "其他…" name, the endpoint or the
// hosting choice, the provider found from the key's prefix, and the prompts and hints that follow
// the provider chosen.
import { Sparkles } from "lucide-react";
import { useRef, useState } from "react";
import { call } from "../../api/commands";
import type { DetectedProvider } from "../../api/types";
import { RevealedInput } from "../../components/inputs";
import { Select } from "../../components/Select";
import { isSelfHosted, selfHostedHint, selfHostedOf, type FieldDef } from "../../lib/fields";
import {
  applyDetection, conventionalEnv, envNameHint, findProvider, openaiAddress, selectedVariant,
} from "../../lib/providers";
import { useProviderList } from "../../stores/providerList";
import { useLatestLoad } from "../../stores/useEvent";
import type { EditorForm, EditorParts } from "../items/editorParts";

const kOther = "__other__";

export function useApiKeyParts(form: EditorForm): EditorParts {
  const { values, valuesRef, setValues } = form;
  const providers = useProviderList();
  const [detected, setDetected] = useState<DetectedProvider | null>(null);
  const [selfHostedChoice, setSelfHostedChoice] = useState<boolean | null>(null);
  const [typingProvider, setTypingProvider] = useState(false);
  const startDetect = useLatestLoad();
  const detectedRef = useRef(detected);
  detectedRef.current = detected;

  const set = (key: string, value: string) => setValues((v) => ({ ...v, [key]: value }));
  const provider = values.provider ?? "";
  const spec = findProvider(providers, provider);
  const variant = selectedVariant(spec, values.variant);
  const hosting = selfHostedOf(provider);
  const selfHosted = isSelfHosted(selfHostedChoice, values.base_url ?? "");
  const variable = conventionalEnv(spec, variant);
  const otherShown = typingProvider || (provider.trim() !== "" && providers.length > 0 && !spec);

  const changeKey = (key: string) => {
    set("key", key);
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

  const providerControl = (id: string) => (
    <>
      <Select
        id={id}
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
        <RevealedInput placeholder="服务商名称，如 minimax" value={provider} aria-label="服务商名称"
          onChange={(e) => set("provider", e.target.value)} />
      )}
      {spec && detected && detected.provider === spec.id && (
        <div className="field-note detected">
          <Sparkles size={12} /> 按 Key 前缀识别为 {spec.label}
        </div>
      )}
    </>
  );

  const variantControl = (id: string) => {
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
          id={id}
          value={variant?.id ?? ""}
          onChange={(v) => set("variant", v)}
          options={(spec?.variants ?? []).map((v) => ({ value: v.id, label: v.label }))}
        />
        {variant && <VariantAddresses variant={variant} />}
      </>
    );
  };

  const prompt = (f: FieldDef): string | null => {
    if (f.key === "env_name" && variable) return `${variable}（约定）`;
    if (f.key === "base_url") {
      if (hosting && selfHosted) return hosting.example;
      const address = spec?.id === "anthropic" ? variant?.anthropic : openaiAddress(variant);
      if (address) return address;
    }
    return null;
  };

  const hint = (f: FieldDef): string | null => {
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

  const label = (f: FieldDef): string | null => {
    if (f.key === "variant" && hosting) return "部署方式";
    if (f.key === "base_url" && hosting && selfHosted) return "服务器地址";
    return null;
  };

  return {
    control: (f, id) => {
      if (f.kind === "provider") return providerControl(id);
      if (f.kind === "variant") return variantControl(id);
      return null;
    },
    change: (key, value) => {
      if (key !== "key") return false;
      changeKey(value);
      return true;
    },
    hidden: (f) => {
      if (f.key === "variant") return !hosting && (spec?.variants.length ?? 0) < 2;
      if (f.key === "base_url") return !!hosting && !selfHosted;
      return false;
    },
    prompt,
    hint,
    label,
    required: (f) => f.key === "base_url" && !!hosting && selfHosted,
    check: { hosting, selfHosted },
    detected,
  };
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
