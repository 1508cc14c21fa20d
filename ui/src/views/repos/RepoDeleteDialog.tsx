// Deleting a repository moves its item to the trash on every device; the clone stays on disk.
import { toast } from "sonner";
import { call } from "../../api/commands";
import type { RepoRecord } from "../../api/types";
import { ConfirmDialog } from "../../components/Dialog";
import { useBusy } from "../../components/useBusy";

export function RepoDeleteDialog(props: {
  repo: RepoRecord | null;
  onOpenChange: (open: boolean) => void;
  onDeleted: () => void;
}) {
  const { repo } = props;
  const { busy, run } = useBusy();
  const remove = async () => {
    if (!repo) return;
    return run(
      async () => {
        await call("delete_item", { id: repo.id });
        toast.success("已移到回收站", { description: "本机的仓库目录没有改动" });
        props.onDeleted();
      },
    );
  };
  return (
    <ConfirmDialog
      open={!!repo}
      onOpenChange={(o) => !busy && props.onOpenChange(o)}
      title={`删除「${repo?.name ?? ""}」？`}
      description={
        <>
          条目会移到回收站，所有设备上都不再显示。本机的仓库目录不会被删除。
          {repo && !repo.hidden && "只是这台电脑用不上的话，可以在“更多”菜单里选“在本机隐藏”，其他设备不受影响。"}
        </>
      }
      action="移到回收站"
      destructive
      busy={busy}
      onConfirm={() => void remove()}
    />
  );
}
