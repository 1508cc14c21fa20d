// The save step the note dialogs share: busy while the back end works, its error shown in the
// dialog, and on success the list reloaded and the dialog closed.
import { useState } from "react";
import { errorMessage } from "../../api/errors";

export function useDialogSave(props: { onChanged: () => void; onClose: () => void }) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
      props.onChanged();
      props.onClose();
    } catch (failure) {
      setBusy(false);
      setError(errorMessage(failure));
    }
  };
  return { busy, error, setError, run };
}
