// The invoice sheet view: not part of this build yet.
import { PageUnavailable } from "../PageUnavailable";

interface Props {
  activeMST: string;
  filters: Record<string, unknown>;
  onBack: () => void;
}

export default function HoaDonSheetPage({ activeMST }: Props) {
  return <PageUnavailable title="Bảng tính hóa đơn" mst={activeMST} />;
}
