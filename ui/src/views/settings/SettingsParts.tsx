// The settings page's frame: a section card with its icon tile, and a row with label, hint and
// control.
import type { ReactNode } from "react";
import { SegmentedChoice } from "../../components/inputs";
import type { Choice } from "../../lib/settings";

export function SettingsSection(props: { icon: ReactNode; title: string; description: string; children: ReactNode }) {
  return (
    <section className="card settings-section" aria-label={props.title}>
      <header className="settings-section-head">
        <span className="settings-tile">{props.icon}</span>
        <div>
          <h2 className="settings-section-title">{props.title}</h2>
          <p className="card-text">{props.description}</p>
        </div>
      </header>
      <div className="settings-rows">{props.children}</div>
    </section>
  );
}

export function SettingsRow(props: {
  label: string;
  hint?: ReactNode;
  hintTone?: "red" | "brand" | "blue";
  children?: ReactNode;
}) {
  return (
    <div className="settings-row">
      <div className="settings-row-label">
        <div>{props.label}</div>
        {props.hint && <div className={"settings-hint" + (props.hintTone ? ` tone-text-${props.hintTone}` : "")}>{props.hint}</div>}
      </div>
      {props.children !== undefined && <div className="settings-row-control">{props.children}</div>}
    </div>
  );
}

export function ChoiceControl(props: { choice: Choice; value: number; onChange: (v: number) => void }) {
  return (
    <SegmentedChoice
      options={props.choice.options}
      value={props.value}
      unit={props.choice.unit}
      label={props.choice.label}
      onChange={props.onChange}
    />
  );
}
