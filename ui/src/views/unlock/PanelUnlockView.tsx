// The quick panel while the vault is locked: the compact unlock form.
import { Lock, Maximize2 } from "lucide-react";
import { useRef } from "react";
import { call } from "../../api/commands";
import type { VaultStatus } from "../../api/types";
import { Kbd } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { useEvent } from "../../stores/useEvent";
import { UnlockForm, type UnlockFormHandle } from "./UnlockForm";

export function PanelUnlockView(props: { status: VaultStatus }) {
  const form = useRef<UnlockFormHandle>(null);
  useEvent("panel-shown", () => form.current?.focusPassword());
  return (
    <div className="panel-unlock">
      <div className="lock-tile">
        <Lock size={20} />
      </div>
      <h1 className="unlock-title">解锁保险库</h1>
      <p className="unlock-line">
        {props.status.password_required ? "已超过 14 天未输入主密码，请输入主密码" : "输入主密码继续"}
      </p>
      <UnlockForm ref={form} status={props.status} compact />
      <footer className="panel-foot">
        <span>
          <Kbd>Enter</Kbd> 解锁
        </span>
        <span>
          <Kbd>Esc</Kbd> 隐藏
        </span>
        <Tip text="打开主窗口">
          <button
            type="button"
            className="icon-btn"
            aria-label="打开主窗口"
            onClick={() => call("open_main_window").catch(() => {})}
          >
            <Maximize2 size={14} />
          </button>
        </Tip>
      </footer>
    </div>
  );
}
