// The accounting page: not part of this build yet.
import { PageUnavailable } from "../PageUnavailable";

export default function SokaraPage({ activeMST }: { activeMST: string }) {
  return <PageUnavailable title="Kế toán" mst={activeMST} />;
}
