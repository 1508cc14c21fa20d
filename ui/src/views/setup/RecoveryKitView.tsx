// Step 2 of the first run: the Secret Key and the recovery code, shown this once.
import { ArrowRight, Printer, TriangleAlert } from "lucide-react";
import { Fragment, useState } from "react";
import type { RecoveryKit } from "../../api/types";
import { Words } from "../../components/basics";
import { Checkbox } from "../../components/inputs";
import { StepIndicator } from "./SetupLayout";

export function RecoveryKitView(props: { kit: RecoveryKit; onDone: () => void }) {
  const [saved, setSaved] = useState(false);
  return (
    <div className="setup-step">
      <div className="no-print">
        <StepIndicator step={2} />
      </div>
      <div className="eyebrow">SAVE YOUR RECOVERY KIT</div>
      <h1 className="setup-title">保存恢复信息</h1>
      <p className="setup-text">
        以下内容<strong>只显示这一次</strong>
        ，请抄写或打印后离线保存。在新电脑上登录需要 Secret Key；忘记主密码时需要恢复码。
      </p>
      <div className="kit-box">
        <div className="kit-label">Secret Key</div>
        <div className="kit-value mono selectable" data-testid="secret-key">
          {props.kit.secret_key}
        </div>
      </div>
      {props.kit.recovery_code && (
        <div className="kit-box">
          <div className="kit-label">恢复码</div>
          <div className="kit-value kit-code mono selectable" data-testid="recovery-code">
            <CodeGroups code={props.kit.recovery_code} />
          </div>
        </div>
      )}
      <div className="alert tone-red kit-warning">
        <TriangleAlert size={15} />
        <span>
          <Words>主密码、Secret Key、恢复码全部丢失 = 数据永久无法恢复，任何人（包括服务器管理员）都帮不了你。</Words>
        </span>
      </div>
      <label className="check-row no-print" htmlFor="kit-saved">
        <Checkbox id="kit-saved" checked={saved} onCheckedChange={setSaved} />
        <span>我已离线保存以上内容，并理解丢失后无法恢复</span>
      </label>
      <div className="kit-actions no-print">
        <button type="button" className="btn btn-outline" onClick={() => window.print()}>
          <Printer size={15} /> 打印
        </button>
        <button type="button" className="btn btn-primary btn-grow" disabled={!saved} onClick={props.onDone}>
          开始使用 <ArrowRight size={16} />
        </button>
      </div>
    </div>
  );
}

// The code as unbreakable groups, each keeping its hyphen, with a line break allowed only after it.
function CodeGroups(props: { code: string }) {
  const groups = props.code.split("-");
  return groups.map((group, i) => (
    <Fragment key={i}>
      <span className="kit-group">{i < groups.length - 1 ? group + "-" : group}</span>
      {i < groups.length - 1 && <wbr />}
    </Fragment>
  ));
}
