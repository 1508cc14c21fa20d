// A module loaded on first use, shown with a placeholder while it loads and replaced by a
// fallback when it cannot be loaded (or fails while drawing), so the view around it stays usable.
import { Component, Suspense, type ReactNode } from "react";

class ModuleBoundary extends Component<{ fallback: ReactNode; children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

export function LazyModule(props: { loading: ReactNode; failed: ReactNode; children: ReactNode }) {
  return (
    <ModuleBoundary fallback={props.failed}>
      <Suspense fallback={props.loading}>{props.children}</Suspense>
    </ModuleBoundary>
  );
}
