// The header of a page: its title, the line under it, and the page's actions on the right.
import type { ReactNode } from "react";

interface Props {
  title: ReactNode;
  /** The line under the title; none: only the title. */
  subtitle?: ReactNode;
  /** The page's buttons, beside the title. */
  children?: ReactNode;
}

export function PageHeader({ title, subtitle, children }: Props) {
  return (
    <header className="page-header">
      <div>
        <h1>{title}</h1>
        {subtitle !== undefined && <p className="page-subtitle">{subtitle}</p>}
      </div>
      {children}
    </header>
  );
}
