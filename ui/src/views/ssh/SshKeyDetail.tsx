// The detail of one SSH key: its group and how it is offered, the public key with the hosting
// sites' key pages, fingerprint, comment and export, the two switches, the private key behind
// SecretFieldBlock, and the export.
import { Copy, Download, KeyRound } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ExportedPath, SshMode } from "../../api/types";
import { ProviderBadge } from "../../components/badges";
import { Chip } from "../../components/basics";
import { Switch } from "../../components/inputs";
import { SecretFieldBlock } from "../../components/SecretFieldBlock";
import type { FieldDef } from "../../lib/fields";
import type { GroupView } from "../../api/types";
import { groupOf } from "../../lib/groups";
import { deleteKeyText, shortSshPath } from "../../lib/ssh";
import { useEvent, useLatestLoad } from "../../stores/useEvent";
import { dataText, DetailLoading, ItemDetail, useItemView } from "../items/ItemDetail";
import { SshExportDialog } from "./SshExportDialog";

const kPrivateKey: FieldDef = { key: "private_key", label: "私钥", kind: "secret-textarea", mono: true };
const kSites = [
  { site: "github", label: "GitHub" },
  { site: "gitlab", label: "GitLab" },
  { site: "gitee", label: "Gitee" },
] as const;

type Flag = "agent_enabled" | "require_confirm";

// Where this device exported the key, read again when items change; a failed read counts as
// not exported.
function useExported(id: string) {
  const [exported, setExported] = useState<ExportedPath | null>(null);
  const start = useLatestLoad();
  const reload = useCallback(() => {
    start(
      () => call("ssh_exported", { id }),
      (r) => setExported(r.ok ? r.value : null),
    );
  }, [id, start]);
  useEffect(reload, [reload]);
  useEvent("items-changed", reload);
  return { exported, reload };
}

export function SshKeyDetail(props: {
  id: string;
  groups: GroupView[];
  order: number;
  mode: SshMode | null;
  // The key file written for this key in the mode "files".
  keyFile: string | null;
  onEdit: () => void;
  onDeleted: () => void;
}) {
  const { id, groups, order, mode } = props;
  const { item, reload } = useItemView(id);
  const { exported, reload: reloadExported } = useExported(id);
  const [flags, setFlags] = useState<Partial<Record<Flag, boolean>>>({});
  const [exporting, setExporting] = useState(false);

  // What the user switched shows until the item, read again, says otherwise.
  useEffect(() => setFlags({}), [item]);

  if (!item) return <DetailLoading />;
  const data = item.data ?? {};
  const title = dataText(data.name).trim() || "未命名";
  const flag = (name: Flag) => flags[name] ?? data[name] !== false;
  const agentEnabled = flag("agent_enabled");
  const confirmDisabled = !agentEnabled || mode === "files";
  const groupId = dataText(data.group_id);
  const group = groupOf(groups, groupId);
  const comment = dataText(data.comment).trim();
  const publicKey = dataText(data.public_key);

  const setFlag = (name: Flag, value: boolean) => {
    setFlags((f) => ({ ...f, [name]: value }));
    call("ssh_set_flag", { id, flag: name, value }).catch((e) => {
      toast.error(errorMessage(e));
      reload();
    });
  };
  const copyPublic = () =>
    call("ssh_copy_public", { id }).then(
      () => toast.success("已复制公钥"),
      (e) => toast.error(errorMessage(e)),
    );
  const openSite = (site: (typeof kSites)[number]["site"]) =>
    call("ssh_open_site", { site }).catch((e) => toast.error(errorMessage(e)));
  const forgetExport = () =>
    call("ssh_forget_export", { id }).then(reloadExported, (e) => toast.error(errorMessage(e)));

  return (
    <ItemDetail
      item={item}
      title={title}
      badge={<ProviderBadge provider={null} fallback={title} size="lg" tone="teal" icon={<KeyRound size={24} />} />}
      chips={
        <>
          {dataText(data.algorithm) && (
            <Chip tone="brand" small>
              {dataText(data.algorithm)}
            </Chip>
          )}
          {group ? (
            <Chip small>{group.name}</Chip>
          ) : groupId ? (
            <Chip tone="amber" small>
              分组已删除，按公用
            </Chip>
          ) : (
            <Chip small>公用</Chip>
          )}
          {mode === "files" &&
            (props.keyFile ? (
              <Chip tone="green" small>
                写在 {shortSshPath(props.keyFile)}
              </Chip>
            ) : (
              <Chip small>没有写到 ~/.ssh</Chip>
            ))}
          {mode === "agent" &&
            (order > 0 ? (
              <Chip tone="green" small>
                Agent 第 {order} 个提供
              </Chip>
            ) : (
              <Chip small>没有提供给 Agent</Chip>
            ))}
        </>
      }
      onEdit={props.onEdit}
      onDeleted={props.onDeleted}
      deleteText={deleteKeyText(props.keyFile, exported !== null)}
      deletedNote={exported ? "导出到磁盘的文件不会删除" : "可以在回收站恢复"}
    >
      <section className="detail-section">
        <div className="section-title">公钥</div>
        <div className="public-key mono selectable">{publicKey}</div>
        <div className="public-key-actions">
          <button type="button" className="btn btn-outline btn-sm" onClick={() => void copyPublic()}>
            <Copy size={13} /> 复制公钥
          </button>
          <span className="field-note">添加到</span>
          {kSites.map((s) => (
            <button key={s.site} type="button" className="btn btn-outline btn-sm" onClick={() => void openSite(s.site)}>
              {s.label}
            </button>
          ))}
        </div>
      </section>

      <table className="detail-table">
        <tbody>
          <tr>
            <th>指纹</th>
            <td className="mono selectable">{dataText(data.fingerprint)}</td>
          </tr>
          {comment && (
            <tr>
              <th>注释</th>
              <td className="selectable">{comment}</td>
            </tr>
          )}
          <tr>
            <th>导出</th>
            <td>
              {exported ? (
                <span className="exported">
                  <span className={"mono selectable" + (exported.exists ? "" : " gone")}>{exported.path}</span>
                  {!exported.exists && (
                    <Chip tone="red" small>
                      文件已不在
                    </Chip>
                  )}
                  <button type="button" className="link" onClick={() => void forgetExport()}>
                    忘记
                  </button>
                </span>
              ) : (
                <span className="field-note">
                  {mode === "files"
                    ? "本机没有另外导出（私钥文件方式会自动写到 ~/.ssh）"
                    : "本机没有导出（推荐只用 Agent，私钥不落盘）"}
                </span>
              )}
            </td>
          </tr>
        </tbody>
      </table>

      <section className="detail-section">
        <div className="section-title">提供给 ssh</div>
        <div className="key-switch">
          <div>
            <div className="field-label">提供给 ssh 和 git</div>
            <div className="field-note">
              {mode === "files"
                ? "在当前组或公用里时写进 ~/.ssh；关闭后从 ~/.ssh 删掉"
                : mode === "off"
                  ? "现在选的是“不提供”；改用 SSH Agent 或私钥文件后生效"
                  : "在当前组或公用里时由 SSH Agent 提供；关闭后 ssh 和 git 看不到这把私钥"}
            </div>
          </div>
          <Switch label="提供给 ssh 和 git" checked={agentEnabled} onCheckedChange={(v) => setFlag("agent_enabled", v)} />
        </div>
        <div className="key-switch">
          <div>
            <div className="field-label">每次签名前确认</div>
            <div className="field-note">
              {mode === "files"
                ? "只对 SSH Agent 有效：私钥文件方式下 ssh 直接读文件，没法逐次确认"
                : "弹窗显示是哪个程序要用这把钥，可选“不再询问”；Quivermarsh 自己的 git 操作不弹窗"}
            </div>
          </div>
          <Switch
            label="每次签名前确认"
            checked={!confirmDisabled && flag("require_confirm")}
            disabled={confirmDisabled}
            onCheckedChange={(v) => setFlag("require_confirm", v)}
          />
        </div>
      </section>

      <SecretFieldBlock id={id} field={kPrivateKey} present={item.secret_fields.includes("private_key")} />

      <div className="export-row">
        <button type="button" className="btn btn-outline btn-sm" onClick={() => setExporting(true)}>
          <Download size={13} /> 导出到文件…
        </button>
        <span className="field-note">导出到指定位置，可以加密码；导出的文件权限只有你能读</span>
      </div>

      <SshExportDialog open={exporting} onOpenChange={setExporting} id={id} name={title} onExported={reloadExported} />
    </ItemDetail>
  );
}
