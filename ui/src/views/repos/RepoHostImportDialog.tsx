// Importing the repositories a hosting account's token can see. The token stays in the vault:
// the back end reads the listing with it, and the page only names the key.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { RemoteRepo, RepoGroupRow } from "../../api/types";
import { Alert, Chip, Spinner } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { Checkbox, Switch } from "../../components/inputs";
import { Select } from "../../components/Select";
import { relativeTime } from "../../lib/format";
import { deploymentText, hostImportEntry, kTokenProviders, remoteMatches } from "../../lib/repos";
import { useLatestLoad } from "../../stores/useEvent";
import { useCredentialChoices } from "./hostingTokens";
import { ImportGroupSelect, importGroupMembers, kAutoGroup } from "./ImportGroupSelect";

const kNoTokenText =
  "在 API Keys 里新建一条，服务商选 GitHub、GitLab 或 Gitee，Key 填有读取仓库权限的 Token（GitHub 经典 Token 勾选 repo，细粒度 Token 给 Metadata 只读；GitLab 给 read_api）。自托管的 GitLab / GitHub Enterprise 在“部署方式”里选自托管并填服务器地址。";

function pushedText(row: RemoteRepo): string {
  const at = row.pushed_at ? Date.parse(row.pushed_at) : NaN;
  return Number.isNaN(at) ? "" : relativeTime(at);
}

export function RepoHostImportDialog(props: { open: boolean; onOpenChange: (open: boolean) => void; groups: RepoGroupRow[] }) {
  const { open } = props;
  const { choices: tokens, loaded: tokensLoaded } = useCredentialChoices(true, open);
  const [tokenId, setTokenId] = useState("");
  const [baseUrl, setBaseUrl] = useState<string | null>(null);
  const [https, setHttps] = useState(false);
  const [rows, setRows] = useState<RemoteRepo[] | null>(null);
  const [chosen, setChosen] = useState<Set<string>>(new Set());
  const [query, setQuery] = useState("");
  const [hideForks, setHideForks] = useState(false);
  const [hideArchived, setHideArchived] = useState(true);
  const [groupMode, setGroupMode] = useState(kAutoGroup);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setTokenId("");
    setRows(null);
    setChosen(new Set());
    setQuery("");
    setError(null);
    setGroupMode(kAutoGroup);
  }, [open]);
  // The first token is chosen once the keys are known.
  useEffect(() => {
    if (open && !tokenId && tokens.length > 0) setTokenId(tokens[0].id);
  }, [open, tokenId, tokens]);

  const token = tokens.find((t) => t.id === tokenId) ?? null;
  const provider = (token?.provider ?? "").toLowerCase();
  const startBaseUrl = useLatestLoad();
  useEffect(() => {
    setBaseUrl(null);
    // Without a token nothing is read, and the answer for the token before is dropped.
    const read = async (): Promise<string | null> => {
      if (!tokenId) return null;
      const item = await call("get_item", { id: tokenId });
      return typeof item.data.base_url === "string" ? item.data.base_url : "";
    };
    startBaseUrl(read, (r) => setBaseUrl(r.ok ? r.value : ""));
  }, [tokenId, startBaseUrl]);

  const load = async (id: string) => {
    setLoading(true);
    setError(null);
    setRows(null);
    try {
      const listed = await call("repo_remote_list", { credentialId: id });
      setRows(listed);
      setChosen(new Set(listed.filter((r) => !r.exists && !r.archived).map((r) => r.full_name)));
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setLoading(false);
    }
  };
  const chooseToken = (id: string) => {
    setTokenId(id);
    if (id) void load(id);
  };

  const visible = (rows ?? []).filter(
    (r) => remoteMatches(r, query) && !(hideForks && r.fork) && !(hideArchived && r.archived),
  );
  const unlisted = visible.filter((r) => !r.exists);
  const selected = unlisted.filter((r) => chosen.has(r.full_name));
  const allChosen = unlisted.length > 0 && selected.length === unlisted.length;
  const toggle = (names: string[], on: boolean) =>
    setChosen((c) => {
      const next = new Set(c);
      for (const n of names) {
        if (on) next.add(n);
        else next.delete(n);
      }
      return next;
    });

  const submit = async () => {
    if (!token) return;
    setSaving(true);
    setError(null);
    try {
      const entries = selected.map((r) =>
        hostImportEntry(r, { https, tokenId: token.id, provider, group: importGroupMembers(groupMode, r.group) }),
      );
      const result = await call("repo_import", { entries });
      toast.success(`已导入 ${result.created} 个仓库`, {
        description: result.skipped > 0 ? `${result.skipped} 个已在清单中，已跳过` : undefined,
      });
      props.onOpenChange(false);
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  const footHint = !https
    ? "SSH 地址用本机的 SSH 密钥 clone。"
    : kTokenProviders.includes(provider)
      ? "HTTPS 地址会用这个 Token 登录（只交给 git 命令本身，不写入任何配置）。"
      : "Gitee 的 HTTPS 地址使用系统保存的凭据。";

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !saving && props.onOpenChange(o)}
      title="从 GitHub / GitLab / Gitee 导入"
      description="用保险库里的 Token 读取“我的仓库”列表。Token 只在本机使用，不经过界面。"
      width="42rem"
    >
      {tokensLoaded && tokens.length === 0 ? (
        <div className="repo-dialog-note">
          <p className="repo-note-title">先添加一个平台 Token</p>
          <p>{kNoTokenText}</p>
        </div>
      ) : (
        <>
          <div className="repo-host-toolbar">
            <Select
              className="repo-host-token"
              label="Token"
              placeholder="选择 Token"
              value={tokenId}
              onChange={chooseToken}
              options={tokens.map((t) => ({ value: t.id, label: t.label }))}
            />
            <button className="btn btn-outline btn-sm" disabled={!tokenId || loading} onClick={() => void load(tokenId)}>
              {rows ? "重新读取" : "读取仓库列表"}
            </button>
            {token && baseUrl !== null && <span className="repo-host-deploy">{deploymentText(provider, baseUrl)}</span>}
            <div className="segmented repo-host-scheme" role="radiogroup" aria-label="地址">
              {[false, true].map((h) => (
                <button
                  key={String(h)}
                  type="button"
                  role="radio"
                  aria-checked={https === h}
                  className={"segment" + (https === h ? " on" : "")}
                  onClick={() => setHttps(h)}
                >
                  {h ? "HTTPS 地址" : "SSH 地址"}
                </button>
              ))}
            </div>
          </div>
          {error && <Alert>{error}</Alert>}
          {loading && (
            <div className="repo-dialog-note">
              <Spinner size={14} /> 正在读取…
            </div>
          )}
          {!rows && !loading && !error && <div className="repo-dialog-note">选择 Token 后读取仓库列表</div>}
          {rows && !loading && (
            <>
              <div className="repo-host-filters">
                <label className="repo-check">
                  <Checkbox checked={allChosen} onCheckedChange={(v) => toggle(unlisted.map((r) => r.full_name), v)} />
                  全选
                </label>
                <input
                  className="input repo-host-query"
                  placeholder="筛选"
                  aria-label="筛选"
                  value={query}
                  onChange={(e) => setQuery(e.target.value)}
                />
                <label className="repo-check">
                  <Switch checked={hideForks} onCheckedChange={setHideForks} label="隐藏 fork" />
                  隐藏 fork
                </label>
                <label className="repo-check">
                  <Switch checked={hideArchived} onCheckedChange={setHideArchived} label="隐藏已归档" />
                  隐藏已归档
                </label>
                <span className="repo-dialog-hint">共 {visible.length} 个</span>
              </div>
              <ul className="repo-pick-list">
                {visible.map((r) => (
                  <li key={r.full_name} className="repo-pick-row" data-name={r.full_name}>
                    <Checkbox
                      checked={r.exists || chosen.has(r.full_name)}
                      onCheckedChange={(v) => !r.exists && toggle([r.full_name], v)}
                    />
                    <div className="repo-pick-main">
                      <div className="repo-pick-name">
                        {r.name}
                        {r.group && <span className="repo-pick-owner">{r.group}</span>}
                        {r.private && <Chip small>私有</Chip>}
                        {r.fork && <Chip small>fork</Chip>}
                        {r.archived && <Chip small>已归档</Chip>}
                      </div>
                      {r.description && <div className="repo-pick-path">{r.description}</div>}
                    </div>
                    {r.exists ? (
                      <Chip tone="green" small>
                        已在清单
                      </Chip>
                    ) : (
                      <span className="repo-dialog-hint">{pushedText(r)}</span>
                    )}
                  </li>
                ))}
              </ul>
            </>
          )}
        </>
      )}
      <div className="repo-dialog-foot">
        <span className="repo-dialog-hint">{footHint}</span>
        <ImportGroupSelect groups={props.groups} value={groupMode} onChange={setGroupMode} />
        <div className="repo-dialog-buttons">
          <button className="btn btn-outline btn-sm" onClick={() => props.onOpenChange(false)} disabled={saving}>
            取消
          </button>
          <button className="btn btn-primary btn-sm" onClick={() => void submit()} disabled={saving || selected.length === 0}>
            {saving ? "导入中…" : `导入 ${selected.length} 个`}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
