// Pages of the main window that this version does not have yet: an empty state that says so.
import { Construction } from "lucide-react";
import { EmptyState, PageHeader } from "../../components/basics";

export function UnbuiltPage(props: { title: string }) {
  return (
    <div className="page">
      <PageHeader title={props.title} />
      <EmptyState icon={<Construction size={24} />} title="这个页面还没有开放" text="这一版的 Quivermarsh 还不能在这里管理它。" />
    </div>
  );
}
