// The choices the API-key forms derive from the provider table the back end lists.
import type { DetectedProvider, ProviderSpec, ProviderVariant } from "../api/types";

// The provider of an id, trimmed and compared in lower case.
export function findProvider(list: ProviderSpec[], id: string | null | undefined): ProviderSpec | null {
  const key = (id ?? "").trim().toLowerCase();
  if (key === "") return null;
  return list.find((p) => p.id === key) ?? null;
}

// The variant with the stored id, else the provider's first one.
export function selectedVariant(
  provider: ProviderSpec | null,
  variant: string | null | undefined,
): ProviderVariant | null {
  if (!provider || provider.variants.length === 0) return null;
  return provider.variants.find((v) => v.id === variant) ?? provider.variants[0];
}

// The address an OpenAI-protocol tool uses: Responses, else Chat Completions.
export function openaiAddress(variant: ProviderVariant | null): string | null {
  return variant?.responses || variant?.chat || null;
}

// The conventional variable of a key: the variant's own, else the provider's.
export function conventionalEnv(provider: ProviderSpec | null, variant: ProviderVariant | null): string | null {
  return variant?.env || provider?.env || null;
}

export interface ProviderChoice {
  provider: string;
  variant: string;
}

// What a newly detected provider does to the form's choice: a provider the user picked by hand
// (one that differs from the previous detection) stays; otherwise the detection takes over,
// keeping a variant the user picked for the same provider.
export function applyDetection(
  form: ProviderChoice,
  previous: DetectedProvider | null,
  detected: DetectedProvider | null,
): ProviderChoice {
  const handPicked = form.provider !== "" && form.provider !== (previous?.provider ?? "");
  if (handPicked) return form;
  const provider = detected?.provider ?? "";
  const variant = detected?.variant ?? "";
  const keepsVariant =
    provider === form.provider && form.variant !== "" && form.variant !== (previous?.variant ?? "");
  return { provider, variant: keepsVariant ? form.variant : variant };
}

// The hint under the variable-name field while it is empty.
export function envNameHint(
  provider: string,
  spec: ProviderSpec | null,
  variable: string | null,
): string {
  if (variable) return `留空即按约定导出为 ${variable}`;
  if (spec) return `${spec.label} 没有公认的变量名，要导出请手填`;
  if (provider.trim() !== "") return "自定义的服务商没有约定，要导出请手填";
  return "选了服务商就会按约定导出，不用手填";
}
