// The main window's "Web Apps" page: the saved apps as cards in the user's order, with opening,
// moving, editing and deleting.
import "./webapps.css";
import { ArrowDown, ArrowUp, LayoutGrid, Pencil, Plus, Trash2 } from "lucide-react";
import { useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { WebAppConfig } from "../../api/types";
import { ConfirmDialog } from "../../components/Dialog";
import { EmptyState, Kbd, PageHeader, Spinner } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { webAppHost, webAppShortcutKey } from "../../lib/webApps";
import { useWebAppList } from "../../stores/webApps";
import { WebAppEditor } from "./WebAppEditor";
import { WebAppIcon } from "./WebAppIcon";
import { useBusy } from "../../components/useBusy";

export function WebAppsPage() {
  const { apps, loaded } = useWebAppList();
  const [editor, setEditor] = useState<{ open: boolean; app: WebAppConfig | null }>({ open: false, app: null });
  const [deleting, setDeleting] = useState<WebAppConfig | null>(null);
  const { busy, run } = useBusy();
  const add = () => setEditor({ open: true, app: null });

  const remove = async () => {
    if (!deleting) return;
    return run(
      async () => {
        await call("webapp_delete", { id: deleting.id });
        toast.success(`已删除 ${deleting.name}`);
        setDeleting(null);
      },
    );
  };

  return (
    <div className="page webapps-page">
      <PageHeader
        title="Web Apps"
        count={loaded ? apps.length : undefined}
        subtitle="把常用的网页应用收进快捷面板；页面和登录状态留在本机，切换或收起都不会重新加载。"
        actions={
          <button className="btn btn-primary" onClick={add}>
            <Plus size={16} /> 添加 Web App
          </button>
        }
      />
      {loaded && apps.length === 0 && (
        <div className="card">
          <EmptyState
            icon={<LayoutGrid size={24} />}
            title="还没有 Web App"
            text="录入一个网址（比如公司的管理后台、GitHub、Notion），它就会出现在托盘快捷面板的 Web 一栏。第一次打开后页面和登录状态一直留在本机，切换回来不用重新载入。"
            action={
              <button className="btn btn-primary" onClick={add}>
                <Plus size={16} /> 添加第一个 Web App
              </button>
            }
          />
        </div>
      )}
      {apps.length > 0 && (
        <>
          <p className="webapps-hint">
            快捷面板里前 5 个可以按数字快捷键直接打开（第一个是 <Kbd>{webAppShortcutKey(0)}</Kbd>，最多到{" "}
            <Kbd>{webAppShortcutKey(4)}</Kbd>）；调整顺序会同时调整快捷键。窗口的关闭按钮只是收起，下次打开还是原来的页面。
          </p>
          <div className="webapps-grid">
            {apps.map((app, index) => (
              <WebAppCard
                key={app.id}
                app={app}
                index={index}
                last={index === apps.length - 1}
                onEdit={() => setEditor({ open: true, app })}
                onDelete={() => setDeleting(app)}
              />
            ))}
          </div>
        </>
      )}
      <WebAppEditor open={editor.open} app={editor.app} onOpenChange={(open) => setEditor((s) => ({ ...s, open }))} />
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(open) => !open && !busy && setDeleting(null)}
        title={`删除 ${deleting?.name ?? ""}？`}
        description="会同时关掉它已经打开的页面。网址和名称只保存在本机，删掉后随时可以重新添加。"
        action="删除"
        destructive
        busy={busy}
        onConfirm={() => void remove()}
      />
    </div>
  );
}

function WebAppCard(props: {
  app: WebAppConfig;
  index: number;
  last: boolean;
  onEdit: () => void;
  onDelete: () => void;
}) {
  const { app, index } = props;
  const [opening, setOpening] = useState(false);
  const key = webAppShortcutKey(index);
  const open = async () => {
    setOpening(true);
    try {
      await call("webapp_open", { id: app.id });
    } catch (e) {
      toast.error(errorMessage(e));
    } finally {
      setOpening(false);
    }
  };
  const move = (delta: number) =>
    call("webapp_move", { id: app.id, delta }).catch((e: unknown) => toast.error(errorMessage(e)));

  return (
    <article className="card webapp-card" aria-label={app.name}>
      <div className="webapp-card-main">
        <WebAppIcon app={app} size="md" />
        <div className="webapp-card-text">
          <div className="webapp-card-name">{app.name}</div>
          <Tip text={app.url}>
            <div className="webapp-card-host mono">{webAppHost(app.url)}</div>
          </Tip>
        </div>
        <button className="btn btn-outline btn-sm" onClick={() => void open()} disabled={opening}>
          {opening && <Spinner size={14} />}
          打开
        </button>
      </div>
      <div className="webapp-card-foot">
        <span className="webapp-card-key">
          {key ? (
            <>
              面板 <Kbd>{key}</Kbd> 直接打开
            </>
          ) : (
            "在快捷面板里点图标打开"
          )}
        </span>
        <span className="webapp-card-actions">
          <button className="icon-btn" aria-label="上移" disabled={index === 0} onClick={() => void move(-1)}>
            <ArrowUp size={15} />
          </button>
          <button className="icon-btn" aria-label="下移" disabled={props.last} onClick={() => void move(1)}>
            <ArrowDown size={15} />
          </button>
          <button className="icon-btn" aria-label="编辑" onClick={props.onEdit}>
            <Pencil size={15} />
          </button>
          <button className="icon-btn webapp-delete" aria-label="删除" onClick={props.onDelete}>
            <Trash2 size={15} />
          </button>
        </span>
      </div>
    </article>
  );
}
