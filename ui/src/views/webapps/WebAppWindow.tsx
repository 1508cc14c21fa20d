// The web-app window's top bar: the shown app and its address, history and reload, the app
// switcher, the browser, the manager page and hiding. The area below belongs to the child web
// views the back end lays there.
import "./webapps.css";
import { ArrowLeft, ArrowRight, ExternalLink, LayoutGrid, Minimize2, RotateCw, Settings2 } from "lucide-react";
import { useEffect } from "react";
import { call } from "../../api/commands";
import { AppIcon } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { webAppHost, webAppPath } from "../../lib/webApps";
import { useWebAppActive, useWebAppList, useWebAppUrl } from "../../stores/webApps";
import { WebAppIcon } from "./WebAppIcon";

// The bar's commands only log their failures.
function logged(name: string) {
  return (e: unknown) => console.error(name, e);
}

export function WebAppWindow() {
  const { apps } = useWebAppList();
  const activeId = useWebAppActive();
  const active = apps.find((a) => a.id === activeId) ?? null;
  const loaded = useWebAppUrl(activeId);
  const url = loaded ?? active?.url ?? null;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") void call("webapp_hide").catch(logged("webapp_hide"));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div className="webapp-window">
      <header className="webapp-bar">
        <AppIcon size={26} />
        <span className="webapp-divider" />
        <div className="webapp-current">
          {active ? <WebAppIcon app={active} size="sm" /> : <LayoutGrid size={20} className="webapp-generic" />}
          <div className="webapp-current-text">
            <div className="webapp-current-name">{active?.name ?? "Web Apps"}</div>
            {url ? (
              <Tip text={url}>
                <div className="webapp-current-url mono">
                  {webAppHost(url)}
                  {webAppPath(url)}
                </div>
              </Tip>
            ) : (
              <div className="webapp-current-url">从快捷面板或主窗口打开</div>
            )}
          </div>
        </div>
        <button className="icon-btn" aria-label="后退" disabled={!active} onClick={() => void call("webapp_back").catch(logged("webapp_back"))}>
          <ArrowLeft size={16} />
        </button>
        <button className="icon-btn" aria-label="前进" disabled={!active} onClick={() => void call("webapp_forward").catch(logged("webapp_forward"))}>
          <ArrowRight size={16} />
        </button>
        <button className="icon-btn" aria-label="刷新" disabled={!active} onClick={() => void call("webapp_reload").catch(logged("webapp_reload"))}>
          <RotateCw size={16} />
        </button>
        <span className="webapp-divider" />
        <nav className="webapp-switcher" aria-label="切换 Web App">
          {apps.length === 0 && <span className="webapp-none">还没有配置 Web App</span>}
          {apps.map((app) => (
            <Tip key={app.id} text={`${app.name} · ${webAppHost(app.url)}`}>
              <button
                className={"webapp-switch" + (app.id === activeId ? " active" : "")}
                aria-label={`切换到 ${app.name}`}
                aria-pressed={app.id === activeId}
                onClick={() => void call("webapp_activate", { id: app.id }).catch(logged("webapp_activate"))}
              >
                <WebAppIcon app={app} size="xs" />
              </button>
            </Tip>
          ))}
        </nav>
        <span className="webapp-divider" />
        <button className="icon-btn" aria-label="用浏览器打开" disabled={!active} onClick={() => void call("webapp_external").catch(logged("webapp_external"))}>
          <ExternalLink size={16} />
        </button>
        <button className="icon-btn" aria-label="管理 Web Apps…" onClick={() => void call("webapp_manager").catch(logged("webapp_manager"))}>
          <Settings2 size={16} />
        </button>
        <button className="icon-btn" aria-label="收起窗口（页面留在内存）" onClick={() => void call("webapp_hide").catch(logged("webapp_hide"))}>
          <Minimize2 size={16} />
        </button>
      </header>
    </div>
  );
}
