// The server's administration for an administrator: statistics with the disk's state,
// invitations and users.
import { Ban, Check, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { AdminUser, Invite, ServerStats } from "../../api/types";
import { ConfirmDialog } from "../../components/Dialog";
import { Chip, EmptyState } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { SecretInput } from "../../components/inputs";
import { useBusy } from "../../components/useBusy";
import { formatSize, relativeTime } from "../../lib/format";
import { diskUse, inviteChip, inviteUsed } from "../../lib/sync";
import { useLatestLoad } from "../../stores/useEvent";
import { InviteDialog } from "./InviteDialog";

function StatCard(props: { label: string; value: string }) {
  return (
    <div className="card sync-stat">
      <div className="sync-stat-label">{props.label}</div>
      <div className="sync-stat-value">{props.value}</div>
    </div>
  );
}

function DiskCard(props: { stats: ServerStats | null }) {
  const s = props.stats;
  const use = s ? diskUse(s.disk_total_bytes, s.disk_free_bytes) : null;
  const tone = use && use.tone !== "teal" ? ` tone-text-${use.tone}` : "";
  return (
    <div className="card sync-stat">
      <div className="sync-stat-label">
        磁盘剩余 {s ? formatSize(s.disk_free_bytes) : "—"}
        <span className={"sync-version" + tone}>{s ? `v${s.version}` : ""}</span>
      </div>
      <div className="sync-disk" role="meter" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round((use?.used ?? 0) * 100)} aria-label="磁盘已用">
        <span className={`sync-disk-fill fill-${use?.tone ?? "teal"}`} style={{ width: `${(use?.used ?? 0) * 100}%` }} />
      </div>
      <div className="field-note">整盘共用；低于 10% 告警，低于 2% 拒绝上传</div>
    </div>
  );
}

export function AdminPanel() {
  const [stats, setStats] = useState<ServerStats | null>(null);
  const [invites, setInvites] = useState<Invite[] | null>(null);
  const [users, setUsers] = useState<AdminUser[] | null>(null);
  const [note, setNote] = useState("");
  const [created, setCreated] = useState<Invite | null>(null);
  const [deleting, setDeleting] = useState<AdminUser | null>(null);
  const { busy, run: runBusy } = useBusy();
  const loadStats = useLatestLoad();
  const loadInvites = useLatestLoad();
  const loadUsers = useLatestLoad();

  const reload = useCallback(() => {
    loadStats(() => call("admin_stats"), (r) => r.ok && setStats(r.value));
    loadInvites(() => call("admin_list_invites"), (r) => r.ok && setInvites(r.value));
    loadUsers(
      () => call("admin_list_users"),
      (r) => (r.ok ? setUsers(r.value) : toast.error(errorMessage(r.error))),
    );
  }, [loadStats, loadInvites, loadUsers]);
  useEffect(reload, [reload]);

  // Runs an action, tells its outcome and loads everything again.
  const act = (run: () => Promise<unknown>, done: string | null) =>
    run().then(
      () => {
        if (done) toast.success(done);
        reload();
      },
      (e: unknown) => toast.error(errorMessage(e)),
    );

  const createInvite = () => {
    const trimmed = note.trim();
    call("admin_create_invite", { note: trimmed === "" ? null : trimmed }).then(
      (invite) => {
        setCreated(invite);
        setNote("");
        reload();
      },
      (e: unknown) => toast.error(errorMessage(e)),
    );
  };

  const deleteUser = (user: AdminUser) =>
    runBusy(async () => {
      await act(() => call("admin_delete_user", { id: user.id }), "账号已删除");
      setDeleting(null);
    });

  const now = Date.now();
  return (
    <section className="sync-admin" aria-label="服务器管理">
      <h2 className="sync-admin-title">服务器管理 · 仅管理员可见</h2>
      <div className="sync-stats">
        <StatCard label="账号" value={stats ? String(stats.accounts) : "—"} />
        <StatCard label="条目（全部账号）" value={stats ? String(stats.items) : "—"} />
        <DiskCard stats={stats} />
      </div>

      <div className="card sync-section">
        <div className="sync-section-head">
          <div>
            <div className="card-title">邀请码</div>
            <div className="card-text">关闭公开注册，亲友凭一次性邀请码注册，7 天有效</div>
          </div>
          <div className="sync-invite-new">
            <SecretInput
              className="sync-note-input"
              placeholder="备注，如“给爸爸”"
              value={note}
              onChange={(e) => setNote(e.target.value)}
            />
            <button type="button" className="btn btn-primary btn-sm" onClick={createInvite}>
              生成
            </button>
          </div>
        </div>
        {invites && invites.length === 0 && <p className="card-text sync-empty">还没有生成过邀请码</p>}
        {invites && invites.length > 0 && (
          <ul className="sync-rows">
            {invites.map((invite) => {
              const chip = inviteChip(invite, now);
              return (
                <li key={invite.id} className="sync-row">
                  <div className="sync-row-text">
                    <div className="sync-row-name">{invite.note ?? "未备注"}</div>
                    <div className="sync-row-sub">生成于 {relativeTime(invite.created_at, now)}</div>
                  </div>
                  <Chip tone={chip.tone} small>
                    {chip.text}
                  </Chip>
                  {!inviteUsed(invite) && (
                    <Tip text="作废">
                      <button
                        type="button"
                        className="icon-btn"
                        aria-label="作废"
                        onClick={() => act(() => call("admin_delete_invite", { id: invite.id }), "邀请码已作废")}
                      >
                        <Trash2 size={15} />
                      </button>
                    </Tip>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </div>

      <div className="card sync-section">
        <div className="sync-section-head">
          <div>
            <div className="card-title">用户</div>
            <div className="card-text">管理员只能看到账号、设备数和占用空间，看不到任何条目内容</div>
          </div>
        </div>
        {users && users.length === 0 && <EmptyState icon={<Ban size={22} />} title="还没有用户" />}
        {users && users.length > 0 && (
          <div className="sync-table-wrap">
            <table className="sync-table">
              <thead>
                <tr>
                  <th>账号</th>
                  <th>设备</th>
                  <th>条目</th>
                  <th>占用</th>
                  <th>注册</th>
                  <th aria-label="操作" />
                </tr>
              </thead>
              <tbody>
                {users.map((u) => (
                  <tr key={u.id} className={u.disabled ? "dimmed" : ""}>
                    <td className="sync-user">
                      <span className="selectable">{u.email}</span>
                      {u.role === "admin" && (
                        <Chip tone="brand" small>
                          管理员
                        </Chip>
                      )}
                      {u.disabled && (
                        <Chip tone="red" small>
                          已停用
                        </Chip>
                      )}
                    </td>
                    <td>{u.device_count}</td>
                    <td>{u.item_count}</td>
                    <td>{formatSize(u.used_bytes)}</td>
                    <td>{new Date(u.created_at).toLocaleDateString("zh-CN")}</td>
                    <td className="sync-user-actions">
                      {u.role !== "admin" && (
                        <>
                          <button
                            type="button"
                            className="btn btn-sm btn-outline"
                            onClick={() =>
                              act(
                                () => call("admin_update_user", { id: u.id, disabled: !u.disabled, quotaBytes: null }),
                                u.disabled ? "已启用" : "已停用",
                              )
                            }
                          >
                            {u.disabled ? <Check size={14} /> : <Ban size={14} />}
                            {u.disabled ? "启用" : "停用"}
                          </button>
                          <button type="button" className="btn btn-sm btn-danger" onClick={() => setDeleting(u)}>
                            删除
                          </button>
                        </>
                      )}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>

      <InviteDialog invite={created} onClose={() => setCreated(null)} />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !busy && !open && setDeleting(null)}
        title={`删除账号 ${deleting?.email ?? ""}？`}
        description="服务器上该账号的全部密文和设备会被永久删除。对方电脑上的本地数据不受影响。"
        action="永久删除"
        destructive
        busy={busy}
        onConfirm={() => deleting && deleteUser(deleting)}
      />
    </section>
  );
}
