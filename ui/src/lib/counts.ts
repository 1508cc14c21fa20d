// The numbers of the sidebar and the overview, recomputed from the shell's data.
import type { ItemSummary, UpdateStatus } from "../api/types";
import { expiresWithinWeek } from "./format";
import { updateOffered } from "./updateStatus";

export interface Counts {
  byType: Record<string, number>;
  expiring: number;
  repoUpdates: number;
  reposUncloned: number;
  trash: number;
  appUpdate: boolean;
  webApps: number;
}

// What the counts read of repo_list's answer.
export interface RepoCountInput {
  repos: { id: string; local_path: string | null; hidden: boolean; status: { behind: number } | null }[];
}

export function computeCounts(input: {
  items: ItemSummary[];
  trash: ItemSummary[];
  repos: RepoCountInput | null;
  update: UpdateStatus | null;
  webApps: number;
  now?: number;
}): Counts {
  const now = input.now ?? Date.now();
  const byType: Record<string, number> = {};
  for (const item of input.items) byType[item.type] = (byType[item.type] ?? 0) + 1;
  let repoUpdates = 0;
  let reposUncloned = 0;
  if (input.repos) {
    const visible = input.repos.repos.filter((r) => !r.hidden);
    byType.git_repo = visible.length;
    repoUpdates = visible.filter((r) => (r.status?.behind ?? 0) > 0).length;
    reposUncloned = visible.filter((r) => !r.local_path).length;
  }
  const expiring = input.items.filter(
    (i) => i.type === "api_key" && expiresWithinWeek(i.expires_at, now),
  ).length;
  return {
    byType,
    expiring,
    repoUpdates,
    reposUncloned,
    trash: input.trash.length,
    appUpdate: updateOffered(input.update),
    webApps: input.webApps,
  };
}
