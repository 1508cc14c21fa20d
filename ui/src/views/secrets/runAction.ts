// One action of the secret-file panel: the success text as a toast, a failure as an error
// toast; resolves whether it worked. The list follows by the events the back end sends.
import { toast } from "sonner";
import { errorMessage } from "../../api/errors";

export function runSecretAction(action: Promise<unknown>, done: string | null): Promise<boolean> {
  return action.then(
    () => {
      if (done) toast.success(done);
      return true;
    },
    (e) => {
      toast.error(errorMessage(e));
      return false;
    },
  );
}
