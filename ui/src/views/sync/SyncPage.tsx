// The page "同步与设备": the connection and its state, the account's devices and, for an
// administrator, the server; without a connection, the form that makes one.
import "./sync.css";
import { useEffect } from "react";
import { PageHeader } from "../../components/basics";
import type { SyncInfoStore } from "../../stores/syncInfo";
import { AdminPanel } from "./AdminPanel";
import { DeviceList } from "./DeviceList";
import { SyncConnectForm } from "./SyncConnectForm";
import { SyncStatusCard } from "./SyncStatusCard";

export function SyncPage(props: { sync: SyncInfoStore }) {
  const { info, reload } = props.sync;
  // The account row's revision and time move with every good round; the status event carries
  // only the round's own record.
  const lastRound = info?.status.last_sync_at ?? null;
  useEffect(() => {
    if (lastRound !== null) reload();
  }, [lastRound, reload]);
  return (
    <div className="page sync-page">
      <PageHeader
        title="同步与设备"
        subtitle="所有内容在本机加密后才上传，服务器只保存密文，管理员也看不到你的数据。"
      />
      {info &&
        (info.remote ? (
          <>
            <SyncStatusCard info={info} onDisconnected={reload} />
            <DeviceList />
            {info.remote.role === "admin" && <AdminPanel />}
          </>
        ) : (
          <SyncConnectForm defaultServer={info.default_server} onConnected={reload} />
        ))}
    </div>
  );
}
