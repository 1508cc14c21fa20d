// Window contents this version does not have yet.
import { LayoutGrid } from "lucide-react";
import { EmptyState } from "../../components/basics";

export function OtherWindow() {
  return (
    <div className="window-center">
      <EmptyState icon={<LayoutGrid size={24} />} title="这个窗口还没有开放" />
    </div>
  );
}
