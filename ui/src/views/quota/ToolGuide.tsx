// How a local AI tool's login stands and what to do about it: the state line, the program found,
// the steps with their commands and, in the full form, what the tool's login cannot do.
import { useState } from "react";
import type { QuotaLocalTool, QuotaToolState } from "../../api/types";
import { CopyCodeButton } from "../../components/badges";
import { kTools, toolStateLine, toolSteps } from "../../lib/quota";

export function ToolGuide(props: {
  tool: QuotaLocalTool;
  state: QuotaToolState | null;
  compact?: boolean;
  rejected?: boolean;
}) {
  const [limitsOpen, setLimitsOpen] = useState(false);
  const info = kTools[props.tool];
  const stateName = props.state?.state ?? "not_found";
  const line = toolStateLine(props.tool, stateName, props.state?.expires_at ?? null);
  const rejected =
    props.rejected === true && (stateName === "ready" || stateName === "locked" || stateName === "expired");
  const steps = toolSteps(props.tool, stateName, rejected);
  const showLimits = !props.compact || limitsOpen;
  return (
    <div className={"tool-guide" + (props.compact ? " compact" : "")}>
      <div className="tool-state">
        <span className={`dot dot-${line.tone}`} aria-hidden />
        <span>{line.text}</span>
      </div>
      {rejected && (
        <div className="tool-rejected">但服务端拒绝了这份登录（可能已在别处退出或被吊销），需要重新登录</div>
      )}
      {props.state?.binary && <div className="tool-binary mono">{props.state.binary}</div>}
      {!props.compact && <p className="tool-description">{info.description}</p>}
      {steps.length > 0 && (
        <div className="tool-steps">
          <div className="tool-heading">{stateName === "not_found" ? "先装好再登录" : "怎么解决"}</div>
          <ol>
            {steps.map((s) => (
              <li key={s.text}>
                <span>{s.text}</span>
                {s.command && <CopyCodeButton text={s.command} />}
              </li>
            ))}
          </ol>
        </div>
      )}
      {props.compact && !limitsOpen && (
        <button type="button" className="link-button" onClick={() => setLimitsOpen(true)}>
          使用限制：什么情况下会查不到
        </button>
      )}
      {showLimits && (
        <div className="tool-limits">
          {!props.compact && <div className="tool-heading">使用限制</div>}
          <ul>
            {info.limits.map((l) => (
              <li key={l}>{l}</li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
