// Small shared pieces: headers, empty states, chips, keys, the program icon, alerts, spinners.
import { Loader2 } from "lucide-react";
import { Fragment, useEffect, useRef, type ReactNode } from "react";
import type { Tone } from "../lib/format";
import { pathPieces, wordPieces } from "../lib/wordBreaks";
import "./basics.css";

// A short text that breaks its lines between words only (the class rules keep the words
// together, and each place between two words is marked); anything else is passed through.
// `withinRuns` for a box too narrow for a run between punctuation: it breaks between words.
export function Words(props: { children: ReactNode; withinRuns?: boolean }) {
  const text = props.children;
  if (typeof text !== "string") return <>{text}</>;
  return (
    <>
      {wordPieces(text, { withinRuns: props.withinRuns }).map((piece, i) => (
        <Fragment key={i}>
          {i > 0 && <wbr />}
          {/\s/.test(piece.trim()) ? <span className="one-word">{piece}</span> : piece}
        </Fragment>
      ))}
    </>
  );
}

// A file's path that breaks its lines after a separator only, never inside a name.
export function PathText(props: { path: string }) {
  return (
    <span className="path-text">
      {pathPieces(props.path).map((piece, i) => (
        <Fragment key={i}>
          {i > 0 && <wbr />}
          {piece}
        </Fragment>
      ))}
    </span>
  );
}

export function PageHeader(props: {
  title: string;
  count?: number;
  subtitle?: ReactNode;
  actions?: ReactNode;
}) {
  return (
    <header className="page-header">
      <div>
        <h1 className="page-title">
          {props.title}
          {props.count !== undefined && <span className="page-count">{props.count}</span>}
        </h1>
        {props.subtitle && (
          <p className="page-subtitle">
            <Words>{props.subtitle}</Words>
          </p>
        )}
      </div>
      {props.actions && <div className="page-actions">{props.actions}</div>}
    </header>
  );
}

export function EmptyState(props: { icon: ReactNode; title: string; text?: ReactNode; action?: ReactNode }) {
  return (
    <div className="empty-state">
      <div className="empty-icon">{props.icon}</div>
      <div className="empty-title">{props.title}</div>
      {props.text && (
        <p className="empty-text">
          <Words>{props.text}</Words>
        </p>
      )}
      {props.action}
    </div>
  );
}

export function Chip(props: { tone?: Tone; small?: boolean; children: ReactNode }) {
  return (
    <span className={`chip tone-${props.tone ?? "gray"}` + (props.small ? " chip-sm" : "")}>
      {props.children}
    </span>
  );
}

export function Kbd(props: { children: ReactNode }) {
  return <kbd className="kbd">{props.children}</kbd>;
}

export function AppIcon(props: { size?: number }) {
  const size = props.size ?? 36;
  return (
    <span className="app-icon" style={{ width: size, height: size }}>
      <img src="/icon.png" alt="" width={size} height={size} draggable={false} />
    </span>
  );
}

export function Spinner(props: { size?: number }) {
  return <Loader2 className="spin" size={props.size ?? 16} aria-hidden />;
}

// The waiting view a window opens with (index.html draws the same markup before the script
// runs), kept until the view has its first answer.
export function WindowWait() {
  return (
    <div className="window-wait" role="status" aria-busy="true" aria-label="正在加载">
      <Spinner size={20} />
    </div>
  );
}

// A failure that appears inside a dialog comes into view, also below the fold of one that
// scrolls, so that a refused button never seems to do nothing.
function useInViewInDialog<E extends HTMLElement>(failure: boolean) {
  const own = useRef<E>(null);
  useEffect(() => {
    if (failure && own.current?.closest(".dialog")) own.current.scrollIntoView({ block: "nearest" });
  }, [failure]);
  return own;
}

export function Alert(props: { tone?: "red" | "amber" | "teal"; children: ReactNode }) {
  const own = useInViewInDialog<HTMLDivElement>((props.tone ?? "red") === "red");
  return (
    <div ref={own} className={`alert tone-${props.tone ?? "red"}`} role="alert">
      <Words>{props.children}</Words>
    </div>
  );
}

// What is wrong with one field, shown under it until the field changes.
export function FieldError(props: { children: ReactNode }) {
  const own = useInViewInDialog<HTMLSpanElement>(true);
  return (
    <span ref={own} className="field-error" role="alert">
      {props.children}
    </span>
  );
}

// The faint mountain picture along the foot of a surface.
export function Mountains(props: { factor?: number }) {
  return (
    <div
      className="mountains"
      aria-hidden
      style={{ opacity: `calc(var(--mountain-opacity) * ${props.factor ?? 1})` }}
    />
  );
}

// Shimmering bars standing in for list rows until their data arrives.
export function ShimmerRows(props: { rows?: number }) {
  return (
    <div className="shimmer-rows" aria-busy="true">
      {Array.from({ length: props.rows ?? 3 }, (_, i) => (
        <div key={i} className="shimmer-row">
          <span className="shimmer" style={{ width: 28, height: 28 }} />
          <span className="shimmer" style={{ flex: 1, height: 12 }} />
        </div>
      ))}
    </div>
  );
}
