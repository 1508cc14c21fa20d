// Pages of the main window that this version does not have yet: an empty state that says so.
import { Construction } from "lucide-react";
import { useEffect } from "react";
import { EmptyState, PageHeader } from "../../components/basics";

// What the shell gives every page that shows items: the item to bring into view, and how to
// say that it was.
export interface PageFocus {
  focusId: string | null;
  onFocusHandled: () => void;
}

export function UnbuiltPage(props: { title: string } & PageFocus) {
  // Nothing here can show the item, so the request is done with at once.
  const { focusId, onFocusHandled } = props;
  useEffect(() => {
    if (focusId) onFocusHandled();
  }, [focusId, onFocusHandled]);
  return (
    <div className="page">
      <PageHeader title={props.title} />
      <EmptyState icon={<Construction size={24} />} title="这个页面还没有开放" text="这一版的 Quivermarsh 还不能在这里管理它。" />
    </div>
  );
}
