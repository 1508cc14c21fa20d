// One global shortcut of the settings page: its hint or error, "恢复默认", the recorder and
// "停用这个快捷键". Recording pauses both global shortcuts so that pressing the old combination
// does not fire it.
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { call } from "../../api/commands";
import { errorMessage } from "../../api/errors";
import type { ShortcutBinding, ShortcutInfo } from "../../api/types";
import { Spinner } from "../../components/basics";
import { Tip } from "../../components/Tip";
import { shortcutLabel } from "../../lib/format";
import { heldLabel, recorderStep } from "../../lib/settings";
import { SettingsRow } from "./SettingsParts";

export function ShortcutRow(props: {
  which: "panel" | "lock";
  label: string;
  hint?: string;
  binding: ShortcutBinding;
  onSaved: (info: ShortcutInfo) => void;
}) {
  const { binding } = props;
  const [recording, setRecording] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const save = async (accel: string) => {
    setSaving(true);
    try {
      const info = await call("set_shortcut", { which: props.which, accel });
      props.onSaved(info);
      setError(null);
      toast.success(accel === "" ? "已停用" : "已保存");
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  const shownError = error ?? binding.error;
  let hint: string | undefined;
  let tone: "red" | "brand" | undefined;
  if (recording) [hint, tone] = ["按下新的组合键，Esc 取消", "brand"];
  else if (shownError) [hint, tone] = [shownError, "red"];
  else if (props.hint) hint = props.hint;
  else if (binding.accel === "") hint = "已停用，点击右侧录制一个组合";

  return (
    <SettingsRow label={props.label} hint={hint} hintTone={tone}>
      <div className="shortcut-controls">
        {!recording && binding.accel !== binding.default && (
          <button className="btn btn-outline btn-sm" disabled={saving} onClick={() => void save(binding.default)}>
            恢复默认
          </button>
        )}
        <ShortcutRecorder
          accel={binding.accel}
          label={props.label}
          saving={saving}
          onRecording={(r) => {
            setRecording(r);
            if (r) setError(null);
          }}
          onRecorded={save}
        />
        {!recording && binding.accel !== "" && (
          <button className="btn btn-sm shortcut-off" disabled={saving} onClick={() => void save("")}>
            停用这个快捷键
          </button>
        )}
      </div>
    </SettingsRow>
  );
}

function ShortcutRecorder(props: {
  accel: string;
  label: string;
  saving: boolean;
  onRecording: (recording: boolean) => void;
  onRecorded: (accel: string) => Promise<void>;
}) {
  const [recording, setRecording] = useState(false);
  const [shown, setShown] = useState("请按组合键…");
  const [unusable, setUnusable] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const latest = useRef(props);
  latest.current = props;

  const start = () => {
    setShown("请按组合键…");
    setUnusable(false);
    setRecording(true);
    props.onRecording(true);
    void call("pause_shortcuts", { paused: true }).catch(() => undefined);
  };
  // Ends a recording; without a combination the shortcuts are registered again at once, with
  // one the save registers them.
  const stop = (recorded: string | null) => {
    setRecording(false);
    latest.current.onRecording(false);
    if (recorded === null) {
      void call("pause_shortcuts", { paused: false }).catch(() => undefined);
      return;
    }
    void latest.current.onRecorded(recorded).finally(() => button.current?.focus());
  };
  const stopRef = useRef(stop);
  stopRef.current = stop;

  useEffect(() => {
    if (!recording) return;
    const onKeyDown = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      if (e.repeat) return;
      const step = recorderStep(e);
      setUnusable(step.kind === "unusable");
      if (step.kind === "wait") setShown(step.shown);
      else if (step.kind === "cancel") stopRef.current(null);
      else if (step.kind === "record") stopRef.current(step.accel);
    };
    const onKeyUp = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      setShown(heldLabel(e));
    };
    const onBlur = () => stopRef.current(null);
    const onPointer = (e: PointerEvent) => {
      if (!button.current?.contains(e.target as Node)) stopRef.current(null);
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("blur", onBlur);
    window.addEventListener("pointerdown", onPointer, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("pointerdown", onPointer, true);
    };
  }, [recording]);

  // Leaving the page in the middle of a recording gives the shortcuts back.
  const recordingRef = useRef(false);
  recordingRef.current = recording;
  useEffect(
    () => () => {
      if (recordingRef.current) void call("pause_shortcuts", { paused: false }).catch(() => undefined);
    },
    [],
  );

  return (
    <Tip text={recording ? "按下新的组合键，Esc 取消" : "点击后按下新的组合键"}>
      <button
        ref={button}
        className={"btn btn-outline shortcut-recorder" + (recording ? " recording" : "")}
        disabled={props.saving}
        onClick={() => (recording ? stop(null) : start())}
      >
        {/* The button's name is what it shows, after what it sets. */}
        <span className="sr-only">{props.label} 的组合键 </span>
        {props.saving ? (
          <Spinner size={14} />
        ) : recording ? (
          unusable ? (
            <span className="tone-text-red">这个键不能用</span>
          ) : (
            shown
          )
        ) : (
          <span className="mono">{props.accel ? shortcutLabel(props.accel) : "未设置"}</span>
        )}
      </button>
    </Tip>
  );
}
