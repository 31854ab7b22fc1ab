// The bank page: not part of this build yet.
import { PageUnavailable } from "../PageUnavailable";

export default function NganHangPage({ activeMST }: { activeMST: string }) {
  return <PageUnavailable title="Sổ phụ ngân hàng" mst={activeMST} />;
}
