// The honest state of a page whose screen is not part of this build yet: its name and a plain note, never
// made-up figures.
import { Construction } from "lucide-react";

import { PageHeader } from "../shared/PageHeader";

export const TEXT_PAGE_UNAVAILABLE = "Trang này chưa có trong phiên bản này của Sokara.";

export function PageUnavailable({ title, mst }: { title: string; mst?: string }) {
  return (
    <section className="page page-unavailable" data-unavailable="true">
      <PageHeader title={title} subtitle={mst === undefined ? undefined : mst ? `MST ${mst}` : "Chưa chọn công ty"} />
      <div className="empty-state">
        <Construction size={36} aria-hidden="true" />
        <strong>Chưa có trong phiên bản này</strong>
        <p>{TEXT_PAGE_UNAVAILABLE}</p>
      </div>
    </section>
  );
}
