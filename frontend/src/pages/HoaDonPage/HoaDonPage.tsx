// The invoice list pages (sales and purchases): not part of this build yet.
import { PageUnavailable } from "../PageUnavailable";

interface Props {
  chieu: "ban_ra" | "mua_vao";
  activeMST: string;
  onOpenSheetView: (filters: Record<string, unknown>) => void;
}

export default function HoaDonPage({ chieu, activeMST }: Props) {
  return <PageUnavailable title={chieu === "ban_ra" ? "Hóa đơn bán ra" : "Hóa đơn mua vào"} mst={activeMST} />;
}
