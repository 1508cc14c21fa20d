// A new invitation, shown once: its code, copied from the page itself so that the program's
// clipboard clearing leaves it alone.
import { Copy } from "lucide-react";
import { toast } from "sonner";
import type { Invite } from "../../api/types";
import { Dialog } from "../../components/Dialog";

export function InviteDialog(props: { invite: Invite | null; onClose: () => void }) {
  const invite = props.invite;
  const copy = () => {
    if (!invite?.code) return;
    navigator.clipboard.writeText(invite.code).then(
      () => toast.success("已复制邀请码"),
      () => toast.error("无法写入剪贴板"),
    );
  };
  return (
    <Dialog
      open={invite !== null}
      onOpenChange={(open) => !open && props.onClose()}
      title="邀请码已生成"
      description={
        invite?.note
          ? `只显示这一次。发给「${invite.note}」，7 天内有效，只能使用一次。`
          : "只显示这一次。发给对方，7 天内有效，只能使用一次。"
      }
      width="30rem"
    >
      <div className="sync-invite-code">
        <code className="mono">{invite?.code ?? ""}</code>
        <button type="button" className="btn btn-outline btn-sm" onClick={copy}>
          <Copy size={14} /> 复制
        </button>
      </div>
      <p className="field-note">对方安装 Quivermarsh 后：创建保险库 → 同步与设备 → 用邀请码注册。</p>
    </Dialog>
  );
}
