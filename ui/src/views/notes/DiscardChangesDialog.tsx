// The question before a note editor with unsaved changes is left.
import { Dialog } from "../../components/Dialog";

export function DiscardChangesDialog(props: { open: boolean; onKeep: () => void; onDiscard: () => void }) {
  return (
    <Dialog
      open={props.open}
      onOpenChange={(o) => !o && props.onKeep()}
      title="放弃未保存的修改？"
      description="这次的修改还没有保存，离开后就没有了。"
    >
      <div className="dialog-footer">
        <button type="button" className="btn btn-outline" onClick={props.onKeep}>
          继续编辑
        </button>
        <button type="button" className="btn btn-danger" onClick={props.onDiscard}>
          放弃修改
        </button>
      </div>
    </Dialog>
  );
}
