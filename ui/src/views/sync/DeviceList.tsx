// The account's devices, each with its last activity; every device but this one can be revoked.
import { Apple, Laptop, Monitor } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { SyncDevice } from "../../api/types";
import { ConfirmDialog } from "../../components/Dialog";
import { Chip, ShimmerRows } from "../../components/basics";
import { relativeTime } from "../../lib/format";
import { platformKind } from "../../lib/sync";
import { useLatestLoad } from "../../stores/useEvent";
import { useBusy } from "../../components/useBusy";

function PlatformIcon(props: { platform: string }) {
  const kind = platformKind(props.platform);
  if (kind === "mac") return <Apple size={18} />;
  if (kind === "windows") return <Monitor size={18} />;
  return <Laptop size={18} />;
}

export function DeviceList() {
  const [devices, setDevices] = useState<SyncDevice[] | null>(null);
  const [revoking, setRevoking] = useState<SyncDevice | null>(null);
  const { busy, run } = useBusy();
  const load = useLatestLoad();

  const reload = useCallback(() => {
    load(
      () => call("list_devices"),
      (r) => {
        if (r.ok) return setDevices(r.value);
        setDevices([]);
        toast.error(errorMessage(r.error));
      },
    );
  }, [load]);
  useEffect(reload, [reload]);

  const revoke = (device: SyncDevice) => {
    void run(
      async () => {
        await call("revoke_device", { id: device.id });
        setRevoking(null);
        toast.success(`已吊销「${device.name}」`, { description: "这台设备需要重新登录才能同步" });
        reload();
      },
      (e) => {
        setRevoking(null);
        toast.error(errorMessage(e));
      },
    );
  };

  return (
    <section className="card sync-section" aria-label="已登录的设备">
      <div className="sync-section-head">
        <div>
          <div className="card-title">已登录的设备</div>
          <div className="card-text">丢失的电脑可以在这里吊销，它将无法再同步</div>
        </div>
        <span className="sync-count">{devices ? `${devices.length} 台` : "—"}</span>
      </div>
      {devices === null ? (
        <ShimmerRows rows={2} />
      ) : (
        <ul className="sync-rows">
          {devices.map((d) => (
            <li key={d.id} className="sync-row">
              <span className="sync-row-icon" aria-hidden>
                <PlatformIcon platform={d.platform} />
              </span>
              <div className="sync-row-text">
                <div className="sync-row-title">
                  <span className="sync-row-name">{d.name}</span>
                  {d.current && (
                    <Chip tone="brand" small>
                      当前设备
                    </Chip>
                  )}
                </div>
                <div className="sync-row-sub">
                  {d.platform} · 最近活动 {relativeTime(d.last_seen)} · 登录于{" "}
                  {new Date(d.created_at).toLocaleDateString("zh-CN")}
                </div>
              </div>
              {!d.current && (
                <button type="button" className="btn btn-sm btn-danger" onClick={() => setRevoking(d)}>
                  吊销
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      <ConfirmDialog
        open={revoking !== null}
        onOpenChange={(open) => !busy && !open && setRevoking(null)}
        title={`吊销「${revoking?.name ?? ""}」？`}
        description="这台设备会立即失去同步权限。它本地已有的数据仍是密文，没有主密码打不开。如果担心主密码也已泄露，请随后修改主密码。"
        action="吊销"
        destructive
        busy={busy}
        onConfirm={() => revoking && revoke(revoking)}
      />
    </section>
  );
}
