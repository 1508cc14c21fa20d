// The about page: what build runs on which system, the updater with the newer release's notes,
// where its data lives, and behind "高级" the two actions that remove this device's data or the
// whole account.
import "./settings.css";
import { ChevronDown, ChevronRight, Copy, FolderOpen } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { AppInfo } from "../../api/types";
import { AppIcon, Chip, Mountains, PageHeader } from "../../components/basics";
import { systemLabel, versionCopyText } from "../../lib/about";
import { kTagline } from "../../lib/brand";
import { serverHost, versionLabel } from "../../lib/format";
import { useSyncInfo } from "../../stores/syncInfo";
import { useUpdateInfo } from "../../stores/updateInfo";
import { UpdateBlock } from "../updater/UpdateBlock";
import { DangerZone } from "./DangerZone";

export function useAppInfo(): AppInfo | null {
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    let live = true;
    call("app_info").then(
      (i) => live && setInfo(i),
      (e) => live && toast.error(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, []);
  return info;
}

export function AboutPage() {
  const info = useAppInfo();
  const sync = useSyncInfo();
  const update = useUpdateInfo();
  const [advanced, setAdvanced] = useState(false);

  if (!info)
    return (
      <div className="page about-page">
        <PageHeader title="关于" />
      </div>
    );

  const copyVersion = async () => {
    try {
      await call("copy_text", { text: versionCopyText(info) });
      toast.success("已复制版本信息");
    } catch (e) {
      toast.error(errorMessage(e));
    }
  };
  const openDir = async (which: "data" | "logs") => {
    try {
      await call("app_open_dir", { which });
    } catch (e) {
      toast.error(errorMessage(e));
    }
  };
  const openButton = (which: "data" | "logs") => (
    <button className="btn btn-outline btn-sm" onClick={() => void openDir(which)}>
      <FolderOpen size={14} /> 在文件管理器中打开
    </button>
  );

  return (
    <div className="page about-page">
      <PageHeader title="关于" />
      <div className="settings-stack">
        <section className="card about-hero">
          <Mountains />
          <AppIcon size={64} />
          <div className="about-hero-text">
            <h2 className="about-name">Quivermarsh</h2>
            <p className="card-text">{kTagline}</p>
            <div className="about-chips">
              <Chip tone="brand">
                <span className="mono">v{info.version}</span>
              </Chip>
              {info.debug && <Chip tone="amber">开发构建</Chip>}
            </div>
          </div>
          <button className="btn btn-outline btn-sm about-copy" onClick={() => void copyVersion()}>
            <Copy size={14} /> 复制版本信息
          </button>
        </section>

        <UpdateBlock update={update} />

        <section className="card settings-rows about-rows">
          <AboutRow label="版本">
            <span className="selectable mono">{versionLabel(info)}</span>
          </AboutRow>
          <AboutRow label="系统">{systemLabel(info)}</AboutRow>
          <AboutRow label="同步服务器">
            <span className="mono">{serverHost(info.server)}</span>
          </AboutRow>
          <AboutRow label="数据目录" action={openButton("data")}>
            <span className="selectable mono about-path">{info.data_dir}</span>
          </AboutRow>
          {info.log_dir && (
            <AboutRow label="日志目录" action={openButton("logs")}>
              <span className="selectable mono about-path">{info.log_dir}</span>
            </AboutRow>
          )}
        </section>

        <button
          className="about-advanced"
          aria-expanded={advanced}
          onClick={() => setAdvanced((a) => !a)}
        >
          {advanced ? <ChevronDown size={14} /> : <ChevronRight size={14} />} 高级
        </button>
        {advanced && <DangerZone connected={sync.info?.remote != null} />}
      </div>
    </div>
  );
}

function AboutRow(props: { label: string; action?: ReactNode; children: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-row-label">{props.label}</div>
      <div className="about-row-value">{props.children}</div>
      <div className="settings-row-control">{props.action}</div>
    </div>
  );
}
