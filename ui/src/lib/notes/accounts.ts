// The accounts of a password-list note as the list shows them: host of an address, name,
// filter, the age of a password and the label of an old password.

export interface Account {
  id: string;
  title: string;
  username: string;
  url: string;
  notes: string;
  password_changed_at?: number | null;
}

const kDayMs = 86_400_000;

// The host of an address, lower-cased: after "://" (or without a leading "mailto:"), up to the
// path, behind any user part, without the port; the empty text when it holds white space.
export function urlHost(url: string): string {
  let rest = url.trim();
  const scheme = rest.indexOf("://");
  rest = scheme >= 0 ? rest.slice(scheme + 3) : rest.replace(/^mailto:/i, "");
  rest = rest.split(/[/?#]/)[0];
  const at = rest.lastIndexOf("@");
  if (at >= 0) rest = rest.slice(at + 1);
  if (rest.startsWith("[")) {
    const end = rest.indexOf("]");
    rest = end >= 0 ? rest.slice(1, end) : rest.slice(1);
  } else {
    rest = rest.split(":")[0];
  }
  if (/\s/.test(rest)) return "";
  return rest.toLowerCase();
}

// The account's name as shown: its title, else its address's host, else "未命名".
export function accountName(account: Pick<Account, "title" | "url">): string {
  return account.title.trim() || urlHost(account.url) || "未命名";
}

// The accounts in whose title, username, address and notes every white-space separated term of
// the filter occurs, ignoring case.
export function filterAccounts<T extends Account>(accounts: T[], filter: string): T[] {
  const terms = filter.toLowerCase().split(/\s+/).filter((t) => t !== "");
  if (terms.length === 0) return accounts;
  return accounts.filter((a) => {
    const text = [a.title, a.username, a.url, a.notes].join(" ").toLowerCase();
    return terms.every((t) => text.includes(t));
  });
}

export interface PasswordAge {
  text: string;
  stale: boolean;
}

export function daysSince(time: number, now: number): number {
  return Math.floor((now - time) / kDayMs);
}

// How long ago the current password was set; stale from half a year on.
export function passwordAge(changedAt: number | null | undefined, now: number = Date.now()): PasswordAge | null {
  if (changedAt === null || changedAt === undefined) return null;
  const days = daysSince(changedAt, now);
  let text;
  if (days < 1) text = "密码今天更新";
  else if (days < 30) text = `密码 ${days} 天前更新`;
  else if (days < 365) text = `密码 ${Math.floor(days / 30)} 个月前更新`;
  else text = `密码 ${Math.floor(days / 365)} 年多没换`;
  return { text, stale: days >= 180 };
}

// The label of an old password by when it was replaced, with the full local time as tooltip.
export function historyLabel(changedAt: number, now: number = Date.now()): { text: string; tooltip: string } {
  const days = daysSince(changedAt, now);
  const date = new Date(changedAt).toLocaleDateString("zh-CN");
  const tooltip = new Date(changedAt).toLocaleString("zh-CN");
  if (days >= 30) return { text: `${date} 换下`, tooltip };
  if (days < 1) return { text: `今天换下 · ${date}`, tooltip };
  return { text: `${days} 天前换下 · ${date}`, tooltip };
}

// The accounts of a note's stored data; members of the wrong kind read as empty.
export function accountsOf(data: Record<string, unknown> | null | undefined): Account[] {
  const entries = data?.entries;
  if (!Array.isArray(entries)) return [];
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  return entries
    .filter((e): e is Record<string, unknown> => !!e && typeof e === "object" && typeof (e as { id?: unknown }).id === "string")
    .map((e) => ({
      id: e.id as string,
      title: text(e.title),
      username: text(e.username),
      url: text(e.url),
      notes: text(e.notes),
      password_changed_at: typeof e.password_changed_at === "number" ? e.password_changed_at : null,
    }));
}
