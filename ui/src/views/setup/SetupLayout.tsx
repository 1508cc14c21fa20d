// The two-column card of the first-run flow: the brand side and the current form.
import "./setup.css";
import { Copy, Keyboard } from "lucide-react";
import type { ReactNode } from "react";
import { AppIcon, Mountains } from "../../components/basics";
import { shortcutLabel } from "../../lib/format";
import { kTagline } from "../../lib/brand";

const kSamples = [
  { letter: "O", tone: "green", name: "openai/prod", value: "sk-proj-••••8f2a" },
  { letter: "A", tone: "amber", name: "anthropic/dev", value: "sk-ant-••••q7Lm" },
  { letter: "D", tone: "blue", name: "deepseek", value: "sk-••••03cd" },
];

export function SetupLayout(props: {
  panelShortcut: string | null;
  clipboardClearSecs: number | null;
  children: ReactNode;
}) {
  return (
    <div className="setup-screen">
      <div className="setup-card">
        <aside className="setup-brand" aria-label="Quivermarsh">
          <div className="brand-head">
            <AppIcon size={40} />
            <div>
              <div className="brand-name">Quivermarsh</div>
              <div className="brand-tagline">{kTagline}</div>
            </div>
          </div>
          <div className="brand-eyebrow">
            <span className="dot dot-brand" />
            零知识 · 端到端加密
          </div>
          <h2 className="brand-headline">
            你的每一把钥匙，
            <br />
            <span className="brand-accent">只属于你</span>
          </h2>
          <p className="brand-text">
            API Key、私钥、仓库和私人文件，在本机加密后才会离开这台电脑。
            <br />
            服务器只保存密文，任何人都看不到明文。
          </p>
          <div className="sample-card">
            <div className="sample-head">
              <span> API Keys</span>
              <span className="chip tone-gray chip-sm">示例</span>
            </div>
            {kSamples.map((s) => (
              <div className="sample-row" key={s.name}>
                <span className={`badge tone-${s.tone}`} style={{ width: 24, height: 24, fontSize: "var(--type-11)" }}>
                  {s.letter}
                </span>
                <span className="sample-name">{s.name}</span>
                <span className="masked sample-value">{s.value}</span>
                <span className="chip tone-brand chip-sm">
                  <Copy size={10} />
                  复制
                </span>
              </div>
            ))}
            <div className="sample-ok">
              {" "}
              已复制 · {props.clipboardClearSecs != null ? `${props.clipboardClearSecs} 秒后` : "稍后"}自动清空剪贴板
            </div>
          </div>
          {props.panelShortcut && (
            <p className="brand-shortcut">
              <Keyboard size={14} /> 全局快捷键 {shortcutLabel(props.panelShortcut)}，3 秒拿到要用的 Key。
            </p>
          )}
          <div className="brand-foot">
            <span>安心地写代码，把钥匙交给保险库。</span>
            <span className="brand-foot-en">YOUR KEYS · YOUR VAULT</span>
          </div>
          <Mountains factor={0.5} />
        </aside>
        <main className="setup-form">
          <div className="setup-form-inner">{props.children}</div>
        </main>
      </div>
    </div>
  );
}

export function StepIndicator(props: { step: 1 | 2 }) {
  const steps = ["设置主密码", "保存恢复信息"];
  return (
    <ol className="steps" aria-label="步骤">
      {steps.map((label, i) => {
        const n = i + 1;
        const state = n < props.step ? "done" : n === props.step ? "current" : "todo";
        return (
          <li key={label} className={`step step-${state}`}>
            <span className="step-mark">{state === "done" ? "✓" : n}</span>
            <span className="step-label">{label}</span>
            {n < steps.length && <span className={"step-line" + (n < props.step ? " on" : "")} />}
          </li>
        );
      })}
    </ol>
  );
}
