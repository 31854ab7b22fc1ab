// The document-assistant page: not part of this build yet.
import { PageUnavailable } from "../PageUnavailable";

export default function TroLyThuePage({ activeMST }: { activeMST: string; networkOnline: boolean }) {
  return <PageUnavailable title="Trợ lý thuế" mst={activeMST} />;
}
