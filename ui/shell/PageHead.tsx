import type { ReactNode } from "react";

/** A page's title, sub-line and actions. */
export function PageHead({ title, sub, children }: { title: string; sub: string; children?: ReactNode }) {
  return (
    <div className="page-head">
      <div>
        <h1 className="page-title">{title}</h1>
        <p className="page-sub">{sub}</p>
      </div>
      {children && <div className="page-head-actions">{children}</div>}
    </div>
  );
}
