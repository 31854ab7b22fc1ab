// The overview page: not part of this build yet.
import { PageUnavailable } from "../PageUnavailable";

export default function Dashboard({ activeMST }: { activeMST: string; onOpenTaxPortal: () => void }) {
  return <PageUnavailable title="Tổng quan" mst={activeMST} />;
}
