// The API keys the repository dialogs offer as credentials, each named "{title} · {provider}":
// every key with those of the hosting providers first, or only the hosting ones.
import type { ItemSummary } from "../../api/types";
import { findProvider } from "../../lib/providers";
import { isHostingProvider } from "../../lib/repos";
import { useItemList } from "../../stores/itemList";
import { useProviderList } from "../../stores/providerList";

export interface CredentialChoice {
  id: string;
  label: string;
  provider: string | null;
}

export function useCredentialChoices(onlyHosting: boolean, enabled: boolean): { choices: CredentialChoice[]; loaded: boolean } {
  const { items, loaded } = useItemList({ type: "api_key", enabled });
  const providers = useProviderList();
  const named = (item: ItemSummary): CredentialChoice => {
    const label = findProvider(providers, item.provider)?.label ?? item.provider;
    return { id: item.id, label: label ? `${item.title} · ${label}` : item.title, provider: item.provider };
  };
  const hosting = items.filter((i) => isHostingProvider(i.provider));
  const others = onlyHosting ? [] : items.filter((i) => !isHostingProvider(i.provider));
  return { choices: [...hosting, ...others].map(named), loaded };
}
