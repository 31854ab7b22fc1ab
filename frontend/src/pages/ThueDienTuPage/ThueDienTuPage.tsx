// The tax e-portal page: not part of this build yet.
import { PageUnavailable } from "../PageUnavailable";

export default function ThueDienTuPage({ activeMST }: { activeMST: string; onConfigureCompany: () => void }) {
  return <PageUnavailable title="Thuế điện tử" mst={activeMST} />;
}
