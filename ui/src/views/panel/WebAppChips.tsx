// The panel's "WEB" row: one chip per web app, the first five with their Ctrl digit, and the way
// to the web-app manager.
import "../webapps/webapps.css";
import { Settings2 } from "lucide-react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { WebAppConfig } from "../../api/types";
import { Tip } from "../../components/Tip";
import { webAppHost, webAppShortcutKey } from "../../lib/webApps";
import { WebAppIcon } from "../webapps/WebAppIcon";

export function WebAppChips(props: { apps: WebAppConfig[]; active: string | null; onOpen: (index: number) => void }) {
  return (
    <div className="panel-web">
      <span className="panel-web-label">WEB</span>
      <div className="panel-web-chips">
        {props.apps.map((app, i) => {
          const key = webAppShortcutKey(i);
          return (
            <Tip key={app.id} text={`${app.name} · ${webAppHost(app.url)}` + (key ? `（${key}）` : "")}>
              <button className={"panel-web-chip" + (app.id === props.active ? " on" : "")} onClick={() => props.onOpen(i)}>
                <WebAppIcon app={app} size="xs" />
                <span className="panel-web-name">{app.name}</span>
                {i < 5 && <span className="panel-web-digit">{i + 5}</span>}
              </button>
            </Tip>
          );
        })}
      </div>
      <Tip text="管理 Web Apps…">
        <button
          className="icon-btn"
          aria-label="管理 Web Apps…"
          onClick={() => void call("webapp_manager").catch((e) => toast.error(errorMessage(e)))}
        >
          <Settings2 size={14} />
        </button>
      </Tip>
    </div>
  );
}
