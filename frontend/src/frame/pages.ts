// The page chunks of the frame, each loaded on its first display (their keys and the sidebar: pageKeys.ts).
import { lazy } from "react";

export const Dashboard = lazy(() => import("../pages/Dashboard/Dashboard"));
export const HoaDonPage = lazy(() => import("../pages/HoaDonPage/HoaDonPage"));
export const HoaDonSheetPage = lazy(() => import("../pages/HoaDonSheetPage/HoaDonSheetPage"));
export const NganHangPage = lazy(() => import("../pages/NganHangPage/NganHangPage"));
export const SokaraPage = lazy(() => import("../pages/SokaraPage/SokaraPage"));
export const TroLyThuePage = lazy(() => import("../pages/TroLyThuePage/TroLyThuePage"));
export const ThueDienTuPage = lazy(() => import("../pages/ThueDienTuPage/ThueDienTuPage"));
export const CauHinhPage = lazy(() => import("../pages/CauHinhPage/CauHinhPage"));
export const HuongDanPage = lazy(() => import("../pages/HuongDanPage/HuongDanPage"));
