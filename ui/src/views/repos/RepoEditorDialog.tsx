// Adding or editing a repository: the synchronised facts (address, name, group, branch, tags,
// notes) and this device's folder and automatic pull. A new repository's name and group follow
// the typed address until the user sets them; a picked folder fills them from its remote.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { RepoGroupRow, RepoRecord } from "../../api/types";
import { Trash2 } from "lucide-react";
import { Alert, FieldError } from "../../components/basics";
import { Dialog } from "../../components/Dialog";
import { GroupSelect, resolveGroup } from "../../components/GroupSelect";
import { kNewGroup } from "../../lib/groups";
import { Switch, TagInput } from "../../components/inputs";
import { Select } from "../../components/Select";
import { useFieldErrors } from "../../components/useFieldErrors";
import { credentialHint, parseRemote, sameRemote } from "../../lib/repos";
import { useCredentialChoices } from "./hostingTokens";
import { useBusy } from "../../components/useBusy";

// The group whose name is the remote's owner, in any letter case.
function ownerGroup(groups: RepoGroupRow[], url: string): string {
  const owner = parseRemote(url)?.owner.toLowerCase();
  if (!owner) return "";
  return groups.find((g) => g.name.toLowerCase() === owner)?.id ?? "";
}

function lastSegment(path: string): string {
  const parts = path.split(/[/\\]/).filter((p) => p !== "");
  return parts[parts.length - 1] ?? "";
}

export function RepoEditorDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  repo: RepoRecord | null;
  fromFolder: boolean;
  groups: RepoGroupRow[];
  defaultGroupId: string;
  root: string;
  onDelete: (repo: RepoRecord) => void;
}) {
  const { open, repo, fromFolder, defaultGroupId, groups } = props;
  const [url, setUrl] = useState("");
  const [name, setName] = useState("");
  const [group, setGroup] = useState("");
  const [newGroup, setNewGroup] = useState("");
  const [branch, setBranch] = useState("");
  const [tags, setTags] = useState("");
  const [notes, setNotes] = useState("");
  const [authRef, setAuthRef] = useState("");
  const [localPath, setLocalPath] = useState("");
  const [autoPull, setAutoPull] = useState(true);
  const [autoFill, setAutoFill] = useState(true);
  const [pathHint, setPathHint] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useBusy();
  const fieldErrors = useFieldErrors({ url, name, newGroup });

  const fillFromFolder = async () => {
    try {
      const folder = await call("repo_pick_folder", { title: "选择本机已有的仓库", start: props.root });
      if (!folder) return;
      const inspect = await call("repo_inspect", { path: folder });
      if (!inspect.is_repo) return setError(`不是 git 仓库：${inspect.path}`);
      setError(inspect.remote_url ? null : "这个仓库没有远程地址，请手动填写");
      if (inspect.remote_url) setUrl(inspect.remote_url);
      const remoteName = inspect.remote_url ? parseRemote(inspect.remote_url)?.name : undefined;
      setName(remoteName || lastSegment(folder));
      if (autoFill && inspect.remote_url) setGroup(ownerGroup(groups, inspect.remote_url));
      if (inspect.branch) setBranch(inspect.branch);
      setLocalPath(folder);
      setAutoFill(false);
    } catch (e) {
      setError(errorMessage(e));
    }
  };

  useEffect(() => {
    if (!open) return;
    setUrl(repo?.url ?? "");
    setName(repo?.name ?? "");
    setGroup(repo ? (repo.group_id ?? "") : defaultGroupId);
    setNewGroup("");
    setBranch(repo?.default_branch ?? "");
    setTags(repo?.tags.join(",") ?? "");
    setNotes(repo?.notes ?? "");
    setAuthRef(repo?.auth_ref ?? "");
    setLocalPath(repo?.local_path ?? "");
    setAutoPull(repo?.auto_pull ?? true);
    setAutoFill(!repo);
    setPathHint(null);
    setError(null);
    fieldErrors.clearAll();
    if (!repo && fromFolder) void fillFromFolder();
    // Filled once per opening; the folder flow reads the groups of that moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, repo?.id, fromFolder]);

  const typeUrl = (text: string) => {
    setUrl(text);
    if (!autoFill) return;
    setName(parseRemote(text)?.name ?? "");
    setGroup(ownerGroup(groups, text));
  };

  const pickPath = async () => {
    try {
      const folder = await call("repo_pick_folder", { title: "选择本地路径", start: localPath || props.root });
      if (!folder) return;
      setLocalPath(folder);
      const inspect = await call("repo_inspect", { path: folder });
      if (!inspect.is_repo) setPathHint("这个目录还不是 git 仓库。如果是空目录，保存后可以在列表里 Clone 到这里。");
      else if (inspect.remote_url && url.trim() && !sameRemote(inspect.remote_url, url))
        setPathHint(`这个目录的远程地址是 ${inspect.remote_url}，和上面填写的不一致。`);
      else setPathHint(null);
    } catch (e) {
      setError(errorMessage(e));
    }
  };

  const { choices: credentials } = useCredentialChoices(false, open);
  const credential = credentials.find((c) => c.id === authRef) ?? null;

  const save = async () => {
    if (url.trim() === "") return fieldErrors.refuse("url", "远程地址不能为空");
    if (name.trim() === "") return fieldErrors.refuse("name", "名称不能为空");
    if (group === kNewGroup && newGroup.trim() === "") return fieldErrors.refuse("newGroup", "请填写新分组的名称");
    return run(
      async () => {
        setError(null);
        const groupId = await resolveGroup("repo", group, newGroup);
        const data: Record<string, unknown> = { name: name.trim(), url: url.trim() };
        if (groupId) data.group_id = groupId;
        if (branch.trim()) data.default_branch = branch.trim();
        if (authRef) data.auth_ref = authRef;
        if (notes.trim()) data.notes = notes;
        const tagList = tags.split(/[,，]/).map((t) => t.trim()).filter((t) => t !== "");
        if (tagList.length > 0) data.tags = tagList;
        const saved = repo
          ? await call("update_item", { id: repo.id, data })
          : await call("create_item", { itemType: "git_repo", data });
        const pathChanged = localPath.trim() !== (repo?.local_path ?? "");
        const pullChanged = autoPull !== (repo?.auto_pull ?? true);
        if (pathChanged || pullChanged)
          await call("repo_set_local", {
            id: saved.id,
            localPath: pathChanged ? localPath.trim() : null,
            autoPull,
            hidden: null,
          });
        toast.success(repo ? "已保存" : "已添加", { description: saved.title });
        props.onOpenChange(false);
      },
      (e) => {
        setError(errorMessage(e));
      },
    );
  };

  const emptyHint = repo?.clone_target
    ? `留空表示本机还没有 clone，批量 Clone 会放到 ${repo.clone_target}`
    : "留空表示本机还没有 clone";

  return (
    <Dialog
      open={open}
      onOpenChange={(o) => !busy && props.onOpenChange(o)}
      dirty={localPath !== (repo?.local_path ?? "") || undefined}
      title={repo ? "编辑仓库" : "添加仓库"}
      description="仓库信息同步到你的其他电脑；本地路径只保存在这台电脑。"
      width="34rem"
    >
      <form
        className="repo-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        {!repo && (
          <button type="button" className="repo-folder-card" onClick={() => void fillFromFolder()}>
            <strong>从本机已有的仓库填写</strong>
            <span>选择一个已经 clone 的目录，自动读取远程地址和分支</span>
          </button>
        )}
        <h3 className="repo-form-section">仓库信息 · 同步</h3>
        <label className="field">
          <span className="field-label">远程地址</span>
          <input
            id={fieldErrors.id("url")}
            className="input mono"
            autoFocus={!fromFolder}
            placeholder="git@github.com:owner/repo.git"
            value={url}
            aria-invalid={fieldErrors.invalid("url")}
            onChange={(e) => typeUrl(e.target.value)}
          />
          {fieldErrors.errors.url && <FieldError>{fieldErrors.errors.url}</FieldError>}
        </label>
        <label className="field">
          <span className="field-label">名称</span>
          <input
            id={fieldErrors.id("name")}
            className="input"
            value={name}
            aria-invalid={fieldErrors.invalid("name")}
            onChange={(e) => {
              setName(e.target.value);
              setAutoFill(false);
            }}
          />
          {fieldErrors.errors.name && <FieldError>{fieldErrors.errors.name}</FieldError>}
        </label>
        <div className="field">
          <span className="field-label">分组</span>
          <GroupSelect
            label="分组"
            groups={groups}
            value={group}
            onChange={(v) => {
              setGroup(v);
              setAutoFill(false);
            }}
            newName={newGroup}
            onNewName={setNewGroup}
            newNameId={fieldErrors.id("newGroup")}
          />
          {fieldErrors.errors.newGroup && <FieldError>{fieldErrors.errors.newGroup}</FieldError>}
        </div>
        <label className="field">
          <span className="field-label">默认分支</span>
          <input className="input" placeholder="main" value={branch} onChange={(e) => setBranch(e.target.value)} />
        </label>
        <div className="field">
          <span className="field-label">HTTPS 登录凭据</span>
          <Select
            label="HTTPS 登录凭据"
            value={authRef}
            onChange={setAuthRef}
            options={[{ value: "", label: "不指定" }, ...credentials.map((c) => ({ value: c.id, label: c.label }))]}
          />
          <span className="field-note">{credentialHint(url, authRef ? (credential ?? { provider: null }) : null)}</span>
        </div>
        <div className="field">
          <span className="field-label">标签</span>
          <TagInput value={tags} onChange={setTags} />
        </div>
        <label className="field">
          <span className="field-label">备注</span>
          <textarea className="input" rows={2} value={notes} onChange={(e) => setNotes(e.target.value)} />
        </label>
        <h3 className="repo-form-section">本机 · 只保存在这台电脑</h3>
        <div className="field">
          <span className="field-label">本地路径</span>
          <div className="repo-path-field">
            <input
              className="input mono"
              aria-label="本地路径"
              value={localPath}
              onChange={(e) => {
                setLocalPath(e.target.value);
                setPathHint(null);
              }}
            />
            <button type="button" className="btn btn-outline btn-sm" onClick={() => void pickPath()}>
              选择…
            </button>
          </div>
          <span className={pathHint ? "field-note repo-warn" : "field-note"}>
            {pathHint ?? (localPath.trim() ? "" : emptyHint)}
          </span>
        </div>
        <div className="repo-switch-row">
          <Switch checked={autoPull} onCheckedChange={setAutoPull} label="参与“全部 Pull”" />
          <div>
            <div>参与“全部 Pull”</div>
            <div className="field-note">关闭后只能在列表里单独 Pull 这个仓库</div>
          </div>
        </div>
        {error && <Alert>{error}</Alert>}
        <div className="dialog-footer">
          {repo && (
            <button type="button" className="btn btn-outline btn-sm repo-delete" onClick={() => props.onDelete(repo)} disabled={busy}>
              <Trash2 size={13} /> 删除
            </button>
          )}
          <button type="button" className="btn btn-outline btn-sm" onClick={() => props.onOpenChange(false)} disabled={busy}>
            取消
          </button>
          <button type="submit" className="btn btn-primary btn-sm" disabled={busy}>
            {busy ? "保存中…" : repo ? "保存" : "添加"}
          </button>
        </div>
      </form>
    </Dialog>
  );
}
