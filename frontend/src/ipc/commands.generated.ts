// Generated from the back end's command table by scripts/gen-command-map.sh. Do not edit: a test of the
// back end fails when this file differs from what the current table generates.
/* eslint-disable */

// Records of arguments and replies. In a record that a call sends, optional fields may be left out or null
// and fields with a default may be left out. In a record that only replies carry, every field is there (an
// optional one null when none) except the fields marked "?", which a reply leaves out when it has none.
export interface AccountKey {
  so_tk: string;
}

export interface AccountLedger {
  items: LedgerRow[];
  tai_khoan: string;
  tong_co: number;
  tong_no: number;
}

export interface AccountSeeding {
  reason?: string;
  seeded: number;
}

export interface ActiveCompany {
  mst: string | null;
}

export interface AiQueryParams {
  mst: string;
  question: string;
}

export interface AssetKey {
  ma_ts: string;
}

export interface AuditLog {
  id: number;
  mst_cty: string;
  hanh_dong: string;
  bang_du_lieu: string;
  ban_ghi_id: string;
  du_lieu_cu: string | null;
  du_lieu_moi: string | null;
  nguoi_thuc_hien: string | null;
  dia_chi_ip: string | null;
  chu_ky_bao_mat: string;
  synced_to_cloud: number;
  created_at: string;
}

export interface AuditLogParams {
  mst_cty: string;
  hanh_dong: string;
  bang_du_lieu: string;
  ban_ghi_id: string;
  du_lieu_cu?: string | null;
  du_lieu_moi?: string | null;
  nguoi_thuc_hien?: string | null;
}

export interface AutoJournalRule {
  id: number;
  mst_cty: string;
  keyword: string;
  match_type: string;
  tk_no: string;
  tk_co: string;
  ghi_chu: string | null;
  priority: number;
  created_at: string | null;
}

export interface BackfillStatus {
  failed: number;
  fetched: number;
  last_error: string | null;
  missing_in_db?: number;
  mst: string | null;
  pending: number;
  priority_len: number;
  running: boolean;
  total: number;
}

export interface BackupContent {
  data: unknown;
  file: string;
}

export interface BackupFile {
  file: string;
}

export interface BangCanDoiTaiKhoan {
  items: DongCanDoiTaiKhoan[];
  tong_dau_no: number;
  tong_dau_co: number;
  tong_ps_no: number;
  tong_ps_co: number;
  tong_cuoi_no: number;
  tong_cuoi_co: number;
  can_doi: boolean;
}

export interface BaoCaoTuoiNo {
  tai_khoan: string;
  tong_cong_no: number;
  trong_han_0_30: number;
  qua_han_31_60: number;
  qua_han_61_90: number;
  qua_han_tren_90: number;
  chi_tiet: DongTuoiNo[];
}

export interface BatchZaloAlertRequest {
  webhook_url?: string | null; // also read as ["webhookUrl"]
  secret_token?: string | null; // also read as ["secretToken"]
  tong_mst: number; // also read as ["tongMst"]
  tong_chung_tu: number; // also read as ["tongChungTu"]
  tong_phieu_kho: number; // also read as ["tongPhieuKho"]
  tong_tien: number; // also read as ["tongTien"]
  ghi_chu?: string | null; // also read as ["ghiChu"]
}

export interface ButToan {
  id?: number;
  tk_no?: string | null;
  tk_co?: string | null;
  so_tien: number;
  dien_giai?: string | null;
  doi_tuong_id?: number | null;
  vat_tu_id?: number | null;
  so_luong?: number | null;
  don_gia?: number | null;
}

export interface CaptchaRequest {
  image_base64: string;
}

export interface CauHinhCongTy {
  id: number | null;
  ten_cty: string;
  mst: string;
  mat_khau_ma_hoa: string;
  thu_muc_luu: string | null;
  active: boolean;
  created_at: string | null;
  che_do_ke_toan: string;
}

export interface CeoDigestZaloRequest {
  mst_cty: string; // also read as ["mst","mstCty"]
  webhook_url?: string | null; // also read as ["webhookUrl"]
  secret_token?: string | null; // also read as ["secretToken"]
  sdt_nguoi_nhan?: string | null; // also read as ["sdtNguoiNhan"]
}

export interface ChatSessionDeletion {
  session_id: string;
  status: string;
}

export interface ChiTieuBaoCao {
  ma_so: string;
  chi_tieu: string;
  thuyet_minh: string;
  so_tien: number;
}

export interface ChungTu {
  id: number;
  so_ct: string;
  ngay_ct: string;
  loai_ct: string;
  dien_giai: string | null;
  nguon: string;
  hoa_don_id: number | null;
  tong_tien: number;
  khoa: number;
}

export interface ChungTuDetail {
  but_toan: ButToan[];
  header: ChungTu;
}

export interface ChungTuInput {
  mst_cty: string;
  id?: number | null;
  so_ct: string;
  ngay_ct: string;
  loai_ct: string;
  dien_giai?: string | null;
  tong_tien?: number | null;
  but_toan: ButToan[];
}

export interface ClosingPosting {
  created: number;
  so_but_toan: number;
}

export interface CompanyDeletion {
  deleted: DeletedRows;
  mst: string;
}

export interface ConfirmJournalParams {
  mst: string;
  chieu: string;
  lines: PreviewJournalLine[];
}

export interface CongNoLon {
  ma_doi_tuong: string;
  ten_doi_tuong: string;
  so_tien: number;
  so_ngay_qua_han: number;
  khuyen_nghi: string;
}

export interface DebtLetterInvoice {
  con_lai: number;
  da_thanh_toan: number;
  ky_hieu_hd: string;
  ngay_hd: string;
  so_hd: string;
  tong_tien: number;
}

export interface DeletedRows {
  but_toan: number;
  cau_hinh: number;
  chi_tiet_phieu_kho: number;
  chung_tu: number;
  danh_muc_tai_khoan: number;
  doi_tuong: number;
  gdt_session_files: number;
  giao_dich_ngan_hang: number;
  hoa_don: number;
  hoa_don_detail: number;
  ky_khoa_so: number;
  lich_su_tai: number;
  phieu_kho: number;
  sync_state: number;
  tscd: number;
  vat_tu: number;
}

export interface DepreciationRun {
  created: number;
  tong_khau_hao: number;
}

export interface DoiSoatGoiY {
  gd_id: number;
  ngay_gd: string;
  so_tien: number;
  loai_gd: string;
  dien_giai: string;
  da_khop: boolean;
  hoa_don_khop: HoaDonKhop | null;
  goi_y_dinh_khoan: string | null;
}

export interface DoiTuong {
  id: number;
  ma_dt: string;
  ten: string;
  mst: string | null;
  dia_chi: string | null;
  loai: string;
  dien_thoai: string | null;
  active: number;
}

export interface DoiTuongInput {
  mst_cty: string;
  ma_dt: string;
  ten: string;
  mst?: string | null;
  dia_chi?: string | null;
  loai?: string | null;
  dien_thoai?: string | null;
}

export interface DongCanDoiTaiKhoan {
  so_tk: string;
  ten_tk: string;
  cap: number;
  du_dau_no: number;
  du_dau_co: number;
  phat_sinh_no: number;
  phat_sinh_co: number;
  du_cuoi_no: number;
  du_cuoi_co: number;
}

export interface DongGiaVon {
  ma_vt: string;
  ten_vt: string;
  dvt: string;
  sl_xuat_trong_ky: number;
  don_gia_binh_quan: number;
  tong_gia_von: number;
  so_chung_tu_tao: string | null;
}

export interface DongNhatKy {
  dien_giai: string | null;
  loai_ct: string;
  ngay_ct: string;
  so_ct: string;
  so_tien: number;
  tk_co: string | null;
  tk_no: string | null;
}

export interface DongTheKho {
  ngay_ct: string;
  so_ct: string;
  loai_ct: string;
  dien_giai: string;
  don_gia: number;
  nhap_sl: number;
  nhap_tien: number;
  xuat_sl: number;
  xuat_tien: number;
  ton_sl: number;
  ton_tien: number;
}

export interface DongTuoiNo {
  doi_tuong_id: number | null;
  ma_dt: string;
  ten_dt: string;
  mst: string;
  so_hd: string;
  ngay_hd: string;
  tong_tien: number;
  da_thanh_toan: number;
  con_lai: number;
  so_ngay_qua_han: number;
  nhom_tuoi_no: string;
}

export interface DongXuatAmKho {
  ma_vt: string;
  ten_hang: string;
  dvt: string;
  ngay_xuat: string;
  so_hd_ban: string;
  ky_hieu_hd: string;
  sl_xuat: number;
  sl_ton_hien_co: number;
  sl_thieu_hut: number;
  khuyen_nghi: string;
}

export interface DossierFile {
  file_path: string;
}

export interface DossierSearchResult {
  downloaded: number;
  enriched: number;
  files_saved: number;
  items: unknown[];
  saved: number;
  total: number;
  validated: number;
}

export interface GdtCompanyRedirect {
  company_created: boolean;
  from_mst: string;
  imported: number;
  redirected_mst: string;
  status: string;
  ten_cty: string;
}

export interface GdtProfile {
  mst?: string;
  name?: string;
}

export interface GeneralJournal {
  items: DongNhatKy[];
}

export interface GiaoDichNganHang {
  id: number;
  ngan_hang: string;
  so_tai_khoan: string;
  chu_tai_khoan: string;
  ngay_gd: string | null;
  so_chung_tu: string | null;
  dien_giai: string | null;
  phat_sinh_no: number;
  phat_sinh_co: number;
  so_du: number;
  doi_tac: string | null;
  trang_thai_doi_soat: string;
  hoa_don_id: number | null;
  chung_tu_id: number | null;
}

export interface HanNopToKhai {
  mst: string;
  ten_cty: string;
  so_hd_mua_vao: number;
  so_hd_ban_ra: number;
  tong_tien_mua: number;
  tong_tien_ban: number;
  so_chung_tu_da_lap: number;
  ky_hien_tai: string;
  han_nop_to_khai: string;
  so_ngay_con_lai: number;
  muc_do_canh_bao: string;
  trang_thai_nop: string;
}

export interface HealthStatus {
  db: string;
  status: string;
  version: string;
}

export interface HoSoThueDienTu {
  id: number;
  mst_cty: string;
  ma_ho_so: string;
  ten_tthc: string | null;
  to_khai: string | null;
  ky_tinh_thue: string | null;
  loai_to_khai: string | null;
  lan_nop_bo_sung: string | null;
  lan_nop: string | null;
  co_quan_tiep_nhan: string | null;
  ngay_nop: string | null;
  trang_thai: string | null;
  ho_so_dinh_kem: string | null;
  chi_tiet_json: string | null;
  tien_trinh_json: string | null;
  file_path: string | null;
  synced_at: string;
}

export interface HoaDon {
  id: number | null;
  loai_hd: string;
  chieu: string;
  ky_hieu_mau: string;
  ky_hieu_hd: string;
  so_hd: string;
  ngay_hd: string | null;
  ngay_tao: string | null;
  ma_cqt: string | null;
  mst_nguoi_ban: string;
  ten_nguoi_ban: string;
  dia_chi_nguoi_ban: string | null;
  mst_nguoi_mua: string | null;
  ten_nguoi_mua: string | null;
  dia_chi_nguoi_mua: string | null;
  tien_truoc_thue: number;
  thue_suat: string;
  tien_thue: number;
  tong_tien: number;
  dong_tien: string;
  ty_gia: number | null;
  hinh_thuc_tt: string | null;
  trang_thai: string;
  ket_qua_kiem_tra: string | null;
  ma_hd_goc: string | null;
  raw_json: string | null;
  file_pdf: string | null;
  file_xml: string | null;
  mst_cty: string;
  created_at: string | null;
}

export interface HoaDonKhop {
  id: number;
  chieu: string;
  so_hd: string;
  ky_hieu_hd: string;
  ngay_hd: string;
  mst_doi_tac: string;
  ten_doi_tac: string;
  tong_tien: number;
  lech_tien: number;
  tren_20_trieu: boolean;
}

export interface HoaDonRuiRo {
  id: number;
  so_hd: string;
  ky_hieu: string;
  ngay_hd: string;
  mst_nguoi_ban: string;
  ten_nguoi_ban: string;
  tong_tien: number;
  tien_thue: number;
  trang_thai_gdt: string;
  muc_do_rui_ro: string;
  loai_vi_pham: string;
  mo_ta_chi_tiet: string;
  tien_phat_du_kien: number;
}

export interface ImportSaoKeInput {
  mst: string;
  ngan_hang: string;
  so_tai_khoan: string;
  chu_tai_khoan: string;
  csv_content: string;
}

export interface InternetCheck {
  online: boolean;
  target: string;
}

export interface InvoiceDocumentsExport {
  duplicate_count: number;
  exported_invoice_count: number;
  failed_count: number;
  item_count: number;
  path: string;
  selected_count: number;
  warnings: string[];
}

export interface InvoiceLine {
  amount: string;
  code: string;
  discount_amount: string;
  discount_rate: string;
  line_no: string;
  name: string;
  nature: string;
  quantity: string;
  tax_rate: string;
  unit: string;
  unit_price: string;
}

export interface InvoiceParty {
  address: string;
  name: string;
  tax_code: string;
}

export interface InvoicePosting {
  created: number;
  scanned: number;
}

export interface InvoiceQueryAnswer {
  answer: string;
  chieu?: string;
  items?: HoaDon[];
  kind: string;
  metric?: string;
  question?: string;
  total?: number;
  total_amount?: number;
  total_count?: number;
}

export interface InvoiceSignature {
  certificate_present: boolean;
  digest_algorithms: string[];
  mathematical_status: string;
  reference_uris: string[];
  role: string;
  signature_algorithm: string;
  signing_time: string;
  subject: string;
  trust_status: string;
  warnings: string[];
}

export interface InvoiceStatistics {
  ban_ra: number;
  chi_phi: number | null;
  doanh_thu: number | null;
  mua_vao: number;
  thue_dau_ra: number | null;
  thue_dau_vao: number | null;
  thue_phai_nop: number | null;
  tong_hoa_don: number;
}

export interface InvoiceTaxSummary {
  tax_amount: string;
  tax_rate: string;
  taxable_amount: string;
}

export interface InvoiceValidation {
  business_valid: boolean;
  errors: string[];
  schema_status: string;
  structurally_valid: boolean;
  warnings: string[];
}

export interface ItemKey {
  ma_vt: string;
}

export interface JournalCsvFile {
  file: string;
}

export interface JournalPosting {
  created_but_toan: number;
  created_chung_tu: number;
}

export interface KetQuaBatch {
  tong_mst_xu_ly: number;
  tong_chung_tu_sinh: number;
  tong_phieu_kho_sinh: number;
  tong_tien_toan_bo: number;
  chi_tiet_tung_mst: KetQuaBatchMst[];
  thoi_gian_hoan_tat: string;
}

export interface KetQuaBatchMst {
  mst: string;
  ten_cty: string;
  so_chung_tu_tao: number;
  tong_tien_hach_toan: number;
  so_phieu_kho_tao: number;
  trang_thai: string;
  thong_bao: string;
  hoa_don_khong_doc_duoc: UnreadableInvoice[];
}

export interface KetQuaGuiCanhBao {
  success: boolean;
  message: string;
}

export interface KetQuaGuiZalo {
  success: boolean;
  message: string;
  recipient: string;
}

export interface KetQuaKiemTraToanVen {
  tong_so_hoa_don: number;
  hop_le: boolean;
  so_hoa_don_bi_can_thiep: number;
  chi_tiet_loi: string[];
  ghi_chu: string;
}

export interface KetQuaQuetHoaDon {
  mst_cty: string;
  thoi_diem_quet: string;
  tong_so_hoa_don_mua: number;
  so_hd_an_toan: number;
  so_hd_nguy_hiem: number;
  so_hd_canh_bao: number;
  tong_tien_thue_rui_ro: number;
  tong_thiet_hai_du_kien: number;
  danh_sach_rui_ro: HoaDonRuiRo[];
}

export interface KetQuaThanhTra {
  diem_suc_khoe: number;
  muc_do_rui_ro: string;
  tong_so_loi: number;
  tong_tien_rui_ro: number;
  tong_hoa_don_quet: number;
  thoi_gian_quet: string;
  chi_tiet_loi: LoiThanhTra[];
}

export interface KetQuaXuatExcelMau {
  file_path: string;
  sheet_count: number;
  invoice_count: number;
  line_count: number;
  missing_detail_count: number;
  warnings: string[];
}

export interface KiemTraHoaDon20Tr {
  hoa_don_id: number;
  so_hd: string;
  ky_hieu_hd: string;
  ngay_hd: string;
  mst_nguoi_ban: string;
  ten_nguoi_ban: string;
  tong_tien: number;
  da_thanh_toan_qua_nh: boolean;
  ghi_chu_luat: string;
}

export interface KyKhoaSo {
  khoa: boolean;
  ky: string;
  loai_ky: string;
}

export interface LedgerRow {
  dien_giai: string | null;
  ngay_ct: string;
  phat_sinh_co: number;
  phat_sinh_no: number;
  so_ct: string;
  tai_khoan: string;
}

export interface LocalDocumentDeletion {
  be_deleted: boolean;
  be_error: string | null;
  doc_id: string;
  local_removed: number;
}

export interface LoginTestResult {
  company_created: boolean;
  message: string;
  mst: string;
  mst_redirected: boolean;
  offline: boolean;
  profile: GdtProfile | null;
  profile_mst: string;
  redirected_mst: string | null;
  reused: boolean;
  ten_cty: string | null;
}

export interface LoiThanhTra {
  id: string;
  nhom: string;
  tieu_de: string;
  mo_ta: string;
  muc_do: string;
  so_tien_anh_huong: number;
  so_luong_vi_pham: number;
  danh_sach_hoa_don: string[];
  can_cu_phap_ly: string;
  huong_dan_khac_phuc: string;
}

export interface MisaExportResult {
  file: string;
  message: string;
  total_rows: number;
}

export interface NoticePage {
  items: unknown[];
  warning?: string;
}

export interface OcrProgress {
  estimated_cost_usd?: unknown;
  file_name?: string;
  job_id?: string;
  message: string;
  provider?: string;
  stage: string;
  ttl_seconds?: unknown;
}

export interface OcrToolchainStatus {
  hint: string;
  ocr_ready: boolean;
  pdftoppm: boolean;
  tesseract: boolean;
}

export interface OpenedPath {
  opened: string;
}

export interface OpenedUrl {
  url: string;
}

export interface ParsedInvoice {
  amount_in_words: string;
  buyer: InvoiceParty;
  currency: string;
  discount_total: string;
  document_id: string;
  exchange_rate: string;
  grand_total: string;
  invoice_no: string;
  invoice_type: string;
  issue_date: string;
  items: InvoiceLine[];
  parser_version: string;
  payment_method: string;
  provider_tax_code: string;
  seller: InvoiceParty;
  serial: string;
  sha256: string;
  signatures: InvoiceSignature[];
  subtotal: string;
  tax_authority_code: string;
  tax_summaries: InvoiceTaxSummary[];
  tax_total: string;
  template_code: string;
  validation: InvoiceValidation;
  version: string;
}

export interface PartnerBalances {
  items: SoDuDoiTuong[];
  tai_khoan: string;
}

export interface PartnerKey {
  ma_dt: string;
}

export interface PeriodLockChange {
  khoa: boolean;
  ky: string;
}

export interface PortalInvoiceDetail {
  detail: unknown;
  source: string;
}

export interface PortalSyncResult {
  company_created?: boolean;
  fetched?: number;
  from_mst?: string;
  imported: number;
  redirected_mst?: string;
  reversal_note?: string;
  reversed?: number;
  skipped?: number;
  status: string;
  ten_cty?: string;
  total?: number | null;
}

export interface PreviewJournalLine {
  id: string;
  hd_id: number;
  so_hd: string;
  ky_hieu_hd: string;
  ngay_hd: string;
  mst_doi_tac: string;
  ten_doi_tac: string;
  ten_hang: string;
  dvt: string;
  so_luong: number;
  don_gia: number;
  tien_hang: number;
  tien_thue: number;
  thue_suat: string;
  tk_no: string;
  tk_co: string;
  tk_thue: string;
  confidence: string;
  match_source: string;
  dien_giai: string;
}

export interface RadarCeo {
  mst_cty: string;
  ten_cty: string;
  tien_kha_dung: number;
  tien_mat: number;
  tien_ngan_hang: number;
  khoan_phai_thu: number;
  khoan_phai_tra: number;
  doanh_thu_thang_nay: number;
  chi_phi_thang_nay: number;
  loi_nhuan_thang_nay: number;
  burn_rate_ngay: number;
  runway_so_ngay: number;
  top_no_phai_thu: CongNoLon[];
  top_no_phai_tra: CongNoLon[];
  danh_gia_suc_khoe: string;
  loi_khuyen_ceo: string;
  thoi_diem_tinh: string;
}

export interface RagAnswer {
  answer: string;
  confidence: number;
  sources: RagSource[];
  citations: RagCitation[];
  as_of_date: string | null;
  warnings: string[];
  guard_passed: boolean | null;
  prompt_version: string | null;
  request_id: string | null;
  used_web_fallback: boolean;
  needs_review: boolean;
  intent: string;
  reasoning_summary: string | null;
  attached_doc_ids_used: string[] | null;
  session_id: string | null;
  user_message_id: string | null;
  assistant_message_id: string | null;
}

export interface RagChatMessage {
  id: string;
  session_id: string;
  role: string;
  content: string;
  sources: RagSource[];
  citations: RagCitation[];
  confidence: number | null;
  intent: string | null;
  reasoning_summary: string | null;
  attached_doc_ids: string[];
  used_web_fallback: boolean;
  guard_passed: boolean | null;
  as_of_date: string | null;
  created_at: string;
  unanswered: boolean;
}

export interface RagChatMessageList {
  session_id: string;
  total: number;
  items: RagChatMessage[];
}

export interface RagChatSession {
  id: string;
  title: string;
  created_at: string;
  updated_at: string;
  message_count: number;
}

export interface RagChatSessionList {
  total: number;
  items: RagChatSession[];
}

export interface RagCitation {
  id: number;
  source_type: string;
  document_id: string | null;
  chunk_id: string | null;
  page: number | null;
  quote: string | null;
  title: string | null;
  document_number: string | null;
  article: string | null;
  source_url: string | null;
  download_url: string | null;
  effective_status: string | null;
}

export interface RagCreateSessionParams {
  title?: string | null;
}

export interface RagDailyUpdates {
  digest_date?: string;
  items?: RagNewsItem[];
  total?: number;
}

export interface RagDeleteDocumentParams {
  doc_id: string;
}

export interface RagEmbedStatus {
  cache_dir: string;
  dim: number;
  loaded_in_memory: boolean;
  model_id: string;
  ready_on_disk: boolean;
}

export interface RagExportDocumentExcelParams {
  doc_id: string;
  destination_path: string;
}

export interface RagExportInvoiceDocumentsParams {
  doc_ids: string[];
  destination_path: string;
}

export interface RagHealth {
  status: string;
  qdrant_url: string;
  openrouter_configured: boolean;
  documents: number;
  redis_ok: boolean | null;
  job_worker_mode: string | null;
}

export interface RagImportDocumentParams {
  source_path: string;
  index_private_rag?: boolean | null;
  session_id?: string | null;
  ocr_provider?: string | null;
  force_local_extract?: boolean | null;
  privacy_mode?: string | null;
}

export interface RagImportExtractMeta {
  chunk_count?: number;
  error?: string;
  indexed?: boolean;
  ocr_gateway_error?: string;
  source?: string;
  warning?: string;
}

export interface RagImportedDocument {
  doc_id?: string;
  error?: string;
  extract_meta?: RagImportExtractMeta;
  local_path?: string;
  registered?: boolean;
  title?: string;
}

export interface RagIndexedDocument {
  doc_id: string;
  title: string;
  status: string;
}

export interface RagLocalDocument {
  id: string;
  doc_id: string;
  title: string;
  storage_scope: string;
  local_path: string | null;
  mime_type: string | null;
  status: string;
  created_at: string;
  updated_at: string;
}

export interface RagLocalDocumentList {
  total: number;
  items: RagLocalDocument[];
  note: string;
}

export interface RagNewsItem {
  id?: string;
  published_at?: string;
  source_domain?: string;
  summary?: string;
  title?: string;
  url?: string;
}

export interface RagOcrProvider {
  id: string;
  name: string;
  configured: boolean;
}

export interface RagOcrProviders {
  providers: RagOcrProvider[];
  default_provider: string;
}

export interface RagQueryParams {
  question: string;
  mst?: string | null;
  session_id?: string | null;
  attached_doc_ids?: string[] | null;
  use_web_fallback?: boolean | null;
  save_history?: boolean | null;
  applicable_date?: string | null;
  privacy_mode?: string | null;
  use_public_legal_corpus?: boolean | null;
  query_mode?: string | null;
  retry_message_id?: string | null;
}

export interface RagReindexDocumentParams {
  doc_id: string;
  ocr_provider?: string | null;
  force_local_extract?: boolean | null;
}

export interface RagReindexReport {
  avg_confidence: number | null;
  chunk_count: number;
  doc_id: string;
  indexed: boolean;
  ocr_model: string | null;
  page_count: number;
  parser: string;
  used_ocr: boolean;
  warning?: string;
}

export interface RagSource {
  title: string;
  article: string | null;
  url: string | null;
  quote: string;
  score: number;
}

export interface RagStreamEvent {
  code?: string;
  data?: unknown;
  delta?: string;
  detail?: string;
  event: string;
  message?: string;
  session_id?: string;
  sources?: RagSource[];
  stage?: string;
  stream_id: string;
}

export interface ResearchJobParams {
  question: string;
  session_id?: string | null;
  attached_doc_ids?: string[] | null;
  privacy_mode?: string | null;
  applicable_date?: string | null;
  use_public_legal_corpus?: boolean | null;
  use_web_fallback?: boolean | null;
  mst?: string | null;
  retry_message_id?: string | null;
}

export interface ResearchProgress {
  job_id?: string;
  message: unknown;
  progress?: unknown;
  session_id: string;
  stage: string;
}

export interface SaveRuleParams {
  id?: number | null;
  mst_cty: string;
  keyword: string;
  match_type?: string | null;
  tk_no: string;
  tk_co?: string | null;
  ghi_chu?: string | null;
  priority?: number | null;
}

export interface SaveTokenInput {
  id?: number | null;
  mst_cty: string;
  ten_cty?: string | null;
  nha_cung_cap: string;
  loai_chu_ky: string;
  seri_token?: string | null;
  ngay_het_han?: string | null;
  so_hd_tong?: number | null;
  so_hd_da_dung?: number | null;
  ghi_chu?: string | null;
}

export interface SavedFilePath {
  file_path: string;
}

export interface SavedWorkbook {
  path: string;
}

export interface SearchHoaDonParams {
  mst: string;
  query: string;
  loai?: string | null;
  tu_ngay?: string | null;
  den_ngay?: string | null;
  page?: number | null;
  page_size?: number | null;
}

export interface SoDuDoiTuong {
  con_lai: number;
  ma_dt: string;
  phat_sinh_co: number;
  phat_sinh_no: number;
  ten: string;
}

export interface StatementImportResult {
  imported: number;
  message: string;
  skipped: number;
}

export interface StockReceiptSync {
  created_receipts: number;
  message: string;
  new_item_codes: number;
  synced_invoices: number;
  synced_items: number;
}

export interface SyncRunResult {
  ban_ra?: number;
  company_created?: boolean;
  den_ngay?: string;
  fetched?: number;
  from_mst?: string;
  imported: number;
  message?: string;
  mua_vao?: number;
  reason?: string;
  redirected_mst?: string;
  reversal_note?: string;
  reversed?: number;
  session_expired?: boolean;
  skipped?: number;
  status: string;
  sync_kind?: string;
  ten_cty?: string;
  total?: number;
  tu_ngay?: string;
}

export interface SyncStateReply {
  initial_sync_done: boolean;
  last_full_sync_at?: string | null;
  last_incremental_sync_at?: string | null;
  last_sync_from?: string | null;
  last_sync_to?: string | null;
  session_expires_at?: string | null;
  sync_status: string;
}

export interface SyncStopReply {
  stopped: number;
}

export interface TaiKhoan {
  id: number;
  so_tk: string;
  ten_tk: string;
  cap: number;
  tk_cha: string | null;
  loai_tk: string;
  che_do: string;
  active: number;
}

export interface TaiKhoanInput {
  mst: string;
  so_tk: string;
  ten_tk: string;
  cap?: number | null;
  tk_cha?: string | null;
  loai_tk?: string | null;
  che_do?: string | null;
}

export interface TaiSanCoDinh {
  gia_tri_con_lai: number;
  id: number;
  ma_ts: string;
  nguyen_gia: number;
  ngay_su_dung: string | null;
  so_thang_kh: number;
  ten: string;
  tk_chi_phi: string | null;
  tk_kh: string | null;
  tk_ts: string | null;
}

export interface TaxFilingXml {
  xml: string;
}

export interface TheKho {
  ma_vt: string;
  ten_vt: string;
  dvt: string;
  tk_kho: string;
  pp_gia_von: string;
  tu_ngay: string;
  den_ngay: string;
  ton_dau_sl: number;
  ton_dau_tien: number;
  dong_the_kho: DongTheKho[];
  tong_nhap_sl: number;
  tong_nhap_tien: number;
  tong_xuat_sl: number;
  tong_xuat_tien: number;
  ton_cuoi_sl: number;
  ton_cuoi_tien: number;
}

export interface ThuXacNhanCongNo {
  tieu_de: string;
  ben_a_ten: string;
  ben_a_mst: string;
  ben_a_dia_chi: string;
  ben_b_ten: string;
  ben_b_mst: string;
  ben_b_dia_chi: string;
  tai_khoan: string;
  ngay_chot: string;
  so_du_dau_ky: number;
  tong_phat_sinh_tang: number;
  tong_phat_sinh_giam: number;
  so_du_cuoi_ky: number;
  so_du_bang_chu: string;
  hoa_don_chi_tiet: DebtLetterInvoice[];
  can_cu_phap_ly: string;
}

export interface TimKiemHoaDon {
  mst: string;
  tu_ngay: string;
  den_ngay: string;
  loai: string;
  loai_hd?: string | null;
}

export interface TimKiemHoaDonPhanTrang {
  mst: string;
  tu_ngay: string;
  den_ngay: string;
  loai: string;
  loai_hd?: string | null;
  trang_thai?: string | null;
  ket_qua_kiem_tra?: string | null;
  page?: number | null;
  page_size?: number | null;
  cursor_ngay?: string | null;
  cursor_id?: number | null;
}

export interface TokenDeleted {
  deleted: boolean;
}

export interface TokenHsm {
  id: number;
  mst_cty: string;
  ten_cty: string | null;
  nha_cung_cap: string;
  loai_chu_ky: string;
  seri_token: string | null;
  ngay_het_han: string | null;
  so_ngay_con_lai: number | null;
  canh_bao_gia_han: boolean;
  so_hd_tong: number;
  so_hd_da_dung: number;
  so_hd_con_lai: number;
  canh_bao_het_hd: boolean;
  ghi_chu: string | null;
}

export interface TokenSaved {
  saved: boolean;
}

export interface TrangHoaDon {
  items: HoaDon[];
  total: number;
  page: number;
  page_size: number;
  next_cursor_ngay: string | null;
  next_cursor_id: number | null;
}

export interface TscdInput {
  mst_cty: string;
  ma_ts: string;
  ten: string;
  nguyen_gia: number;
  so_thang_kh: number;
  ngay_su_dung?: string | null;
  tk_ts?: string | null;
  tk_kh?: string | null;
  tk_chi_phi?: string | null;
}

export interface TurnoverTrialBalance {
  can_doi: boolean;
  items: TurnoverTrialBalanceRow[];
  tong_co: number;
  tong_no: number;
}

export interface TurnoverTrialBalanceRow {
  phat_sinh_co: number;
  phat_sinh_no: number;
  tai_khoan: string;
}

export interface UnreadableInvoice {
  hoa_don_id: number;
  ky_hieu_hd: string;
  so_hd: string;
  loi: string;
}

export interface VatListing {
  chieu: string;
  items: VatListingRow[];
  tong_thue: number;
  tong_truoc_thue: number;
}

export interface VatListingRow {
  ky_hieu_hd: string;
  mst_doi_tac: string | null;
  ngay_hd: string;
  so_hd: string;
  ten_doi_tac: string | null;
  thue_suat: string;
  tien_thue: number;
  tien_truoc_thue: number;
  tong_tien: number;
}

export interface VatTuHangHoa {
  id: number;
  ma_vt: string;
  ten: string;
  dvt: string | null;
  tk_kho: string | null;
  pp_gia_von: string;
  so_luong_ton: number;
  gia_von_ton: number;
  active: number;
}

export interface VatTuInput {
  mst_cty: string;
  ma_vt: string;
  ten: string;
  dvt?: string | null;
  tk_kho?: string | null;
  pp_gia_von?: string | null;
}

export interface VoucherKey {
  id: number;
}

export interface WatchdogZaloAlertRequest {
  mst_cty: string; // also read as ["mst","mstCty"]
  webhook_url?: string | null; // also read as ["webhookUrl"]
  secret_token?: string | null; // also read as ["secretToken"]
  tong_so_hd_nguy_hiem: number; // also read as ["tongSoHdNguyHiem"]
  tong_thiet_hai: number; // also read as ["tongThietHai"]
  danh_sach_so_hd?: string[]; // also read as ["danhSachSoHd"]
  ghi_chu?: string | null; // also read as ["ghiChu"]
}

export interface ZaloAlertRequest {
  mst: string; // also read as ["mstCty"]
  tieu_de: string; // also read as ["tieuDe"]
  noi_dung: string; // also read as ["noiDung"]
  muc_do: string; // also read as ["mucDo"]
  nguoi_nhan_id?: string | null; // also read as ["nguoiNhanId"]
  webhook_url?: string | null; // also read as ["webhookUrl"]
  secret_token?: string | null; // also read as ["secretToken"]
}

// The arguments of every command, by name. Optional arguments may be left out or sent as null.
export interface CommandArgs {
  health_check: Record<string, never>;
  kiem_tra_internet: Record<string, never>;
  lay_thong_bao_app: {
    page?: number | null;
    size?: number | null;
  };
  report_frontend_crash: {
    source: string;
    message: string;
    stack?: string | null;
  };
  ghi_audit_log: {
    params: AuditLogParams;
  };
  kiem_tra_toan_ven_du_lieu: {
    mstCty: string;
  };
  lay_danh_sach_audit_log: {
    mstCty?: string | null;
    limit?: number | null;
  };
  ai_query_hoa_don: {
    params: AiQueryParams;
  };
  lay_chi_tiet_hoa_don: {
    id: number;
  };
  lay_hoa_don: {
    params: TimKiemHoaDon;
  };
  lay_hoa_don_moi_nhat: {
    mst: string;
    limit?: number | null;
  };
  lay_hoa_don_phan_trang: {
    params: TimKiemHoaDonPhanTrang;
  };
  search_hoa_don: {
    params: SearchHoaDonParams;
  };
  ke_toan_bang_can_doi_tai_khoan_chi_tiet: {
    mst: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_bang_ke_thue: {
    mst: string;
    chieu: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_bao_cao_ket_qua_kinh_doanh: {
    mst: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_bctc_xml: {
    mst: string;
    nam: number;
  };
  ke_toan_can_doi_tai_khoan: {
    mst: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_cloud_backup: {
    mst: string;
  };
  ke_toan_cloud_restore: {
    mst: string;
  };
  ke_toan_confirm_auto_journal: {
    params: ConfirmJournalParams;
  };
  ke_toan_cong_no: {
    mst: string;
    taiKhoan: string;
  };
  ke_toan_delete_auto_journal_rule: {
    id: number;
    mst: string;
  };
  ke_toan_delete_chung_tu: {
    mst: string;
    id: number;
  };
  ke_toan_delete_doi_tuong: {
    mst: string;
    maDt: string;
  };
  ke_toan_delete_tai_khoan: {
    mst: string;
    soTk: string;
  };
  ke_toan_delete_tscd: {
    mst: string;
    maTs: string;
  };
  ke_toan_delete_vat_tu: {
    mst: string;
    maVt: string;
  };
  ke_toan_export_so_sach_csv: {
    mst: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_get_chung_tu: {
    id: number;
  };
  ke_toan_ket_chuyen: {
    mst: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_khoa_so: {
    mst: string;
    ky: string;
    loaiKy?: string | null;
    khoa: boolean;
  };
  ke_toan_list_auto_journal_rules: {
    mst: string;
  };
  ke_toan_list_chung_tu: {
    mst: string;
    tuNgay: string;
    denNgay: string;
    loaiCt?: string | null;
  };
  ke_toan_list_doi_tuong: {
    mst: string;
    loai?: string | null;
  };
  ke_toan_list_khoa_so: {
    mst: string;
  };
  ke_toan_list_tai_khoan: {
    mst: string;
  };
  ke_toan_list_tscd: {
    mst: string;
  };
  ke_toan_list_vat_tu: {
    mst: string;
  };
  ke_toan_preview_auto_journal: {
    mst: string;
    chieu: string;
    tuNgay: string;
    denNgay: string;
    hoaDonIds?: number[] | null;
  };
  ke_toan_save_auto_journal_rule: {
    params: SaveRuleParams;
  };
  ke_toan_save_chung_tu: {
    params: ChungTuInput;
  };
  ke_toan_seed_tai_khoan: {
    mst: string;
    cheDo: string;
  };
  ke_toan_sinh_but_toan_tu_hoa_don: {
    mst: string;
    chieu: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_so_cai: {
    mst: string;
    taiKhoan: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_so_nhat_ky: {
    mst: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_tinh_khau_hao: {
    mst: string;
    ky: string;
  };
  ke_toan_upsert_doi_tuong: {
    params: DoiTuongInput;
  };
  ke_toan_upsert_tai_khoan: {
    params: TaiKhoanInput;
  };
  ke_toan_upsert_tscd: {
    params: TscdInput;
  };
  ke_toan_upsert_vat_tu: {
    params: VatTuInput;
  };
  lay_danh_sach_cong_ty: {
    includeInactive?: boolean | null;
  };
  luu_cau_hinh: {
    tenCty: string;
    mst: string;
    matKhau: string;
    thuMucLuu?: string | null;
  };
  xoa_cau_hinh: {
    mst: string;
  };
  bat_dau_backfill_chi_tiet: {
    mst: string;
  };
  dong_bo_gdt: {
    mst: string;
    chieu: string;
    tuNgay: string;
    denNgay: string;
    tthai?: number | null;
    ttxly?: number | null;
  };
  dong_bo_gdt_lan_dau: {
    mst: string;
    tuNgay: string;
    denNgay: string;
  };
  dong_bo_gdt_ngam: {
    mst: string;
  };
  dong_bo_gdt_toan_bo: {
    mst: string;
    tuNgay: string;
    denNgay: string;
  };
  dung_backfill_chi_tiet: Record<string, never>;
  export_xml_hoa_don_gdt: {
    id: number;
  };
  kiem_tra_ket_noi: {
    mst: string;
    matKhau: string;
  };
  lay_chi_tiet_hoa_don_gdt: {
    id: number;
  };
  lay_trang_thai_backfill_chi_tiet: {
    mst?: string | null;
  };
  lay_trang_thai_dong_bo: {
    mst: string;
  };
  thue_dien_tu_dang_nhap: {
    mst: string;
  };
  thue_dien_tu_lay_captcha: {
    mst: string;
  };
  thue_dien_tu_lay_chi_tiet: {
    mst: string;
    maHoSo: string;
  };
  thue_dien_tu_lay_danh_sach: {
    mst: string;
  };
  thue_dien_tu_mo_file: {
    path: string;
  };
  thue_dien_tu_tai_ho_so: {
    mst: string;
    maHoSo: string;
  };
  thue_dien_tu_tim_kiem: {
    mst: string;
  };
  ke_toan_bao_cao_tuoi_no: {
    mst: string;
    taiKhoan: string;
    ngayChot?: string | null;
  };
  ke_toan_check_xuat_am_kho: {
    mst: string;
    tuNgay?: string | null;
    denNgay?: string | null;
  };
  ke_toan_doi_soat_ngan_hang: {
    mst: string;
  };
  ke_toan_import_sao_ke_ngan_hang: {
    input: ImportSaoKeInput;
  };
  ke_toan_kiem_tra_hoa_don_20tr: {
    mst: string;
    tuNgay?: string | null;
    denNgay?: string | null;
  };
  ke_toan_list_giao_dich_ngan_hang: {
    mst: string;
    tuNgay?: string | null;
    denNgay?: string | null;
  };
  ke_toan_sync_kho_tu_hoa_don_mua: {
    mst: string;
    tuNgay?: string | null;
    denNgay?: string | null;
  };
  ke_toan_the_kho: {
    mst: string;
    maVt: string;
    tuNgay?: string | null;
    denNgay?: string | null;
  };
  ke_toan_thu_xac_nhan_cong_no: {
    mst: string;
    mstDoiTac: string;
    taiKhoan: string;
    ngayChot: string;
  };
  ke_toan_tinh_gia_xuat_kho_binh_quan: {
    mst: string;
    tuNgay: string;
    denNgay: string;
    tuDongSinhChungTu?: boolean | null;
  };
  export_excel: {
    params: TimKiemHoaDon;
    duongDanLuu: string;
  };
  export_excel_template: {
    params: TimKiemHoaDon;
    duongDanThuMuc: string;
  };
  thong_ke: {
    mst: string;
    nam: number;
  };
  ceo_gui_daily_digest_zalo: {
    request: CeoDigestZaloRequest;
  };
  ceo_lay_du_lieu_radar: {
    mstCty: string;
  };
  ke_toan_chay_thanh_tra_thue_ao: {
    mst: string;
    tuNgay?: string | null;
    denNgay?: string | null;
  };
  ke_toan_delete_token: {
    id: number;
  };
  ke_toan_export_misa_bridge: {
    mst: string;
    chieu: string;
    tuNgay: string;
    denNgay: string;
  };
  ke_toan_gui_canh_bao_zalo: {
    request: ZaloAlertRequest;
  };
  ke_toan_list_tokens: Record<string, never>;
  ke_toan_save_token: {
    input: SaveTokenInput;
  };
  ke_toan_service_tax_dashboard: Record<string, never>;
  service_hub_chay_batch_dong_bo_kho: {
    mstList: string[];
  };
  service_hub_chay_batch_hach_toan: {
    mstList: string[];
  };
  service_hub_gui_bao_cao_tien_do_zalo: {
    request: BatchZaloAlertRequest;
  };
  watchdog_gui_canh_bao_zalo: {
    request: WatchdogZaloAlertRequest;
  };
  watchdog_quet_trang_thai_hoa_don: {
    mstCty: string;
    tuNgay?: string | null;
    denNgay?: string | null;
  };
  rag_ask: {
    params: RagQueryParams;
  };
  rag_ask_stream: {
    params: RagQueryParams;
    streamId?: string | null;
  };
  rag_create_chat_session: {
    params: RagCreateSessionParams;
  };
  rag_daily_updates: {
    date?: string | null;
    page?: number | null;
    size?: number | null;
  };
  rag_delete_chat_session: {
    sessionId: string;
  };
  rag_delete_local_document: {
    params: RagDeleteDocumentParams;
  };
  rag_embed_ensure_model: Record<string, never>;
  rag_embed_status: Record<string, never>;
  rag_export_invoice_documents_excel: {
    params: RagExportInvoiceDocumentsParams;
  };
  rag_export_local_document_excel: {
    params: RagExportDocumentExcelParams;
  };
  rag_extract_local_document_markdown: {
    docId: string;
  };
  rag_health: Record<string, never>;
  rag_import_local_document: {
    params: RagImportDocumentParams;
  };
  rag_list_chat_messages: {
    sessionId: string;
  };
  rag_list_chat_sessions: Record<string, never>;
  rag_list_indexed_documents: Record<string, never>;
  rag_list_local_documents: Record<string, never>;
  rag_ocr_costs: Record<string, never>;
  rag_ocr_providers: Record<string, never>;
  rag_ocr_toolchain_status: Record<string, never>;
  rag_open_external_url: {
    url: string;
  };
  rag_parse_local_invoice_xml: {
    docId: string;
  };
  rag_query: {
    params: RagQueryParams;
  };
  rag_reindex_local_document: {
    params: RagReindexDocumentParams;
  };
  rag_research_ask: {
    params: ResearchJobParams;
  };
  rag_resolve_citation_url: {
    url: string;
  };
  rag_resolve_local_doc_path: {
    docId: string;
  };
  rag_set_active_company: {
    mst?: string | null;
  };
  rag_sync_chat: Record<string, never>;
  submit_portal_captcha: {
    answer?: string | null;
  };
  dung_dong_bo_gdt: {
    mst: string;
  };
}

/** The reply envelope of a command whose payload under `data` has the type T. */
export interface ApiResponse<T> {
  success: boolean;
  data: T | null;
  error: string | null;
  message: string | null;
}

// The kinds of failure whose code the back end sets beside a rejection's text or a reply envelope that
// holds a failure (`ErrorKind`; a failure of no finer kind has none), for code to act on, never the text.
export const ERROR_KINDS = [
  "invalid_input",
  "not_found",
  "locked",
  "database",
  "outside_service",
  "session_expired",
  "rate_limited",
  "cancelled",
  "already_exists",
] as const;

export type ErrorKind = (typeof ERROR_KINDS)[number];

// The dispatcher's own codes beside a rejection: a command or service this build lacks, an argument the
// call cannot use (its text is for the developer), an argument whose value cannot be used (its reason,
// after the text's prefix, is the user's to read).
export const CODE_NOT_IN_THIS_BUILD = "not_in_this_build";
export const CODE_INVALID_ARGS = "invalid_args";
export const CODE_INVALID_VALUE = "invalid_value";

// What a call of every command resolves with, by name: unknown where the body is not in this build yet or
// answers free JSON that no record declares.
export interface CommandResults {
  health_check: ApiResponse<HealthStatus>;
  kiem_tra_internet: ApiResponse<InternetCheck>;
  lay_thong_bao_app: ApiResponse<NoticePage>;
  report_frontend_crash: null;
  ghi_audit_log: ApiResponse<number>;
  kiem_tra_toan_ven_du_lieu: ApiResponse<KetQuaKiemTraToanVen>;
  lay_danh_sach_audit_log: ApiResponse<AuditLog[]>;
  ai_query_hoa_don: ApiResponse<InvoiceQueryAnswer>;
  lay_chi_tiet_hoa_don: ApiResponse<HoaDon>;
  lay_hoa_don: ApiResponse<HoaDon[]>;
  lay_hoa_don_moi_nhat: ApiResponse<HoaDon[]>;
  lay_hoa_don_phan_trang: ApiResponse<TrangHoaDon>;
  search_hoa_don: ApiResponse<TrangHoaDon>;
  ke_toan_bang_can_doi_tai_khoan_chi_tiet: ApiResponse<BangCanDoiTaiKhoan>;
  ke_toan_bang_ke_thue: ApiResponse<VatListing>;
  ke_toan_bao_cao_ket_qua_kinh_doanh: ApiResponse<ChiTieuBaoCao[]>;
  ke_toan_bctc_xml: ApiResponse<TaxFilingXml>;
  ke_toan_can_doi_tai_khoan: ApiResponse<TurnoverTrialBalance>;
  ke_toan_cloud_backup: ApiResponse<BackupFile>;
  ke_toan_cloud_restore: ApiResponse<BackupContent>;
  ke_toan_confirm_auto_journal: ApiResponse<JournalPosting>;
  ke_toan_cong_no: ApiResponse<PartnerBalances>;
  ke_toan_delete_auto_journal_rule: ApiResponse<boolean>;
  ke_toan_delete_chung_tu: ApiResponse<VoucherKey>;
  ke_toan_delete_doi_tuong: ApiResponse<PartnerKey>;
  ke_toan_delete_tai_khoan: ApiResponse<AccountKey>;
  ke_toan_delete_tscd: ApiResponse<AssetKey>;
  ke_toan_delete_vat_tu: ApiResponse<ItemKey>;
  ke_toan_export_so_sach_csv: ApiResponse<JournalCsvFile>;
  ke_toan_get_chung_tu: ApiResponse<ChungTuDetail>;
  ke_toan_ket_chuyen: ApiResponse<ClosingPosting>;
  ke_toan_khoa_so: ApiResponse<PeriodLockChange>;
  ke_toan_list_auto_journal_rules: ApiResponse<AutoJournalRule[]>;
  ke_toan_list_chung_tu: ApiResponse<ChungTu[]>;
  ke_toan_list_doi_tuong: ApiResponse<DoiTuong[]>;
  ke_toan_list_khoa_so: ApiResponse<KyKhoaSo[]>;
  ke_toan_list_tai_khoan: ApiResponse<TaiKhoan[]>;
  ke_toan_list_tscd: ApiResponse<TaiSanCoDinh[]>;
  ke_toan_list_vat_tu: ApiResponse<VatTuHangHoa[]>;
  ke_toan_preview_auto_journal: ApiResponse<PreviewJournalLine[]>;
  ke_toan_save_auto_journal_rule: ApiResponse<boolean>;
  ke_toan_save_chung_tu: ApiResponse<VoucherKey>;
  ke_toan_seed_tai_khoan: ApiResponse<AccountSeeding>;
  ke_toan_sinh_but_toan_tu_hoa_don: ApiResponse<InvoicePosting>;
  ke_toan_so_cai: ApiResponse<AccountLedger>;
  ke_toan_so_nhat_ky: ApiResponse<GeneralJournal>;
  ke_toan_tinh_khau_hao: ApiResponse<DepreciationRun>;
  ke_toan_upsert_doi_tuong: ApiResponse<PartnerKey>;
  ke_toan_upsert_tai_khoan: ApiResponse<AccountKey>;
  ke_toan_upsert_tscd: ApiResponse<AssetKey>;
  ke_toan_upsert_vat_tu: ApiResponse<ItemKey>;
  lay_danh_sach_cong_ty: ApiResponse<CauHinhCongTy[]>;
  luu_cau_hinh: ApiResponse<string>;
  xoa_cau_hinh: ApiResponse<CompanyDeletion>;
  bat_dau_backfill_chi_tiet: ApiResponse<BackfillStatus>;
  dong_bo_gdt: ApiResponse<PortalSyncResult>;
  dong_bo_gdt_lan_dau: ApiResponse<SyncRunResult>;
  dong_bo_gdt_ngam: ApiResponse<SyncRunResult>;
  dong_bo_gdt_toan_bo: ApiResponse<SyncRunResult>;
  dung_backfill_chi_tiet: ApiResponse<BackfillStatus>;
  export_xml_hoa_don_gdt: ApiResponse<SavedFilePath>;
  kiem_tra_ket_noi: ApiResponse<LoginTestResult>;
  lay_chi_tiet_hoa_don_gdt: ApiResponse<PortalInvoiceDetail>;
  lay_trang_thai_backfill_chi_tiet: ApiResponse<BackfillStatus>;
  lay_trang_thai_dong_bo: ApiResponse<SyncStateReply>;
  thue_dien_tu_dang_nhap: ApiResponse<unknown>;
  thue_dien_tu_lay_captcha: ApiResponse<unknown>;
  thue_dien_tu_lay_chi_tiet: ApiResponse<unknown>;
  thue_dien_tu_lay_danh_sach: ApiResponse<HoSoThueDienTu[]>;
  thue_dien_tu_mo_file: ApiResponse<OpenedPath>;
  thue_dien_tu_tai_ho_so: ApiResponse<DossierFile>;
  thue_dien_tu_tim_kiem: ApiResponse<DossierSearchResult>;
  ke_toan_bao_cao_tuoi_no: ApiResponse<BaoCaoTuoiNo>;
  ke_toan_check_xuat_am_kho: ApiResponse<DongXuatAmKho[]>;
  ke_toan_doi_soat_ngan_hang: ApiResponse<DoiSoatGoiY[]>;
  ke_toan_import_sao_ke_ngan_hang: ApiResponse<StatementImportResult>;
  ke_toan_kiem_tra_hoa_don_20tr: ApiResponse<KiemTraHoaDon20Tr[]>;
  ke_toan_list_giao_dich_ngan_hang: ApiResponse<GiaoDichNganHang[]>;
  ke_toan_sync_kho_tu_hoa_don_mua: ApiResponse<StockReceiptSync>;
  ke_toan_the_kho: ApiResponse<TheKho>;
  ke_toan_thu_xac_nhan_cong_no: ApiResponse<ThuXacNhanCongNo>;
  ke_toan_tinh_gia_xuat_kho_binh_quan: ApiResponse<DongGiaVon[]>;
  export_excel: ApiResponse<string>;
  export_excel_template: ApiResponse<KetQuaXuatExcelMau>;
  thong_ke: ApiResponse<InvoiceStatistics>;
  ceo_gui_daily_digest_zalo: ApiResponse<boolean>;
  ceo_lay_du_lieu_radar: ApiResponse<RadarCeo>;
  ke_toan_chay_thanh_tra_thue_ao: ApiResponse<KetQuaThanhTra>;
  ke_toan_delete_token: ApiResponse<TokenDeleted>;
  ke_toan_export_misa_bridge: ApiResponse<MisaExportResult>;
  ke_toan_gui_canh_bao_zalo: ApiResponse<KetQuaGuiCanhBao>;
  ke_toan_list_tokens: ApiResponse<TokenHsm[]>;
  ke_toan_save_token: ApiResponse<TokenSaved>;
  ke_toan_service_tax_dashboard: ApiResponse<HanNopToKhai[]>;
  service_hub_chay_batch_dong_bo_kho: ApiResponse<KetQuaBatch>;
  service_hub_chay_batch_hach_toan: ApiResponse<KetQuaBatch>;
  service_hub_gui_bao_cao_tien_do_zalo: ApiResponse<boolean>;
  watchdog_gui_canh_bao_zalo: ApiResponse<KetQuaGuiZalo>;
  watchdog_quet_trang_thai_hoa_don: ApiResponse<KetQuaQuetHoaDon>;
  rag_ask: ApiResponse<RagAnswer>;
  rag_ask_stream: ApiResponse<RagAnswer>;
  rag_create_chat_session: ApiResponse<RagChatSession>;
  rag_daily_updates: ApiResponse<RagDailyUpdates>;
  rag_delete_chat_session: ApiResponse<ChatSessionDeletion>;
  rag_delete_local_document: ApiResponse<LocalDocumentDeletion>;
  rag_embed_ensure_model: ApiResponse<RagEmbedStatus>;
  rag_embed_status: ApiResponse<RagEmbedStatus>;
  rag_export_invoice_documents_excel: ApiResponse<InvoiceDocumentsExport>;
  rag_export_local_document_excel: ApiResponse<SavedWorkbook>;
  rag_extract_local_document_markdown: ApiResponse<string>;
  rag_health: ApiResponse<RagHealth>;
  rag_import_local_document: ApiResponse<RagImportedDocument>;
  rag_list_chat_messages: ApiResponse<RagChatMessageList>;
  rag_list_chat_sessions: ApiResponse<RagChatSessionList>;
  rag_list_indexed_documents: ApiResponse<RagIndexedDocument[]>;
  rag_list_local_documents: ApiResponse<RagLocalDocumentList>;
  rag_ocr_costs: ApiResponse<unknown>;
  rag_ocr_providers: ApiResponse<RagOcrProviders>;
  rag_ocr_toolchain_status: ApiResponse<OcrToolchainStatus>;
  rag_open_external_url: ApiResponse<OpenedUrl>;
  rag_parse_local_invoice_xml: ApiResponse<ParsedInvoice>;
  rag_query: ApiResponse<RagAnswer>;
  rag_reindex_local_document: ApiResponse<RagReindexReport>;
  rag_research_ask: ApiResponse<RagAnswer>;
  rag_resolve_citation_url: ApiResponse<string>;
  rag_resolve_local_doc_path: ApiResponse<string>;
  rag_set_active_company: ApiResponse<ActiveCompany>;
  rag_sync_chat: ApiResponse<unknown>;
  submit_portal_captcha: ApiResponse<null>;
  dung_dong_bo_gdt: ApiResponse<SyncStopReply>;
}

// The payload of every event the back end sends, by name.
export interface EventPayloads {
  "detail-backfill-progress": BackfillStatus;
  "gdt-company-redirect": GdtCompanyRedirect;
  "ocr-progress": OcrProgress;
  "rag-stream": RagStreamEvent;
  "require-captcha": CaptchaRequest;
  "research-progress": ResearchProgress;
}

export type EventName = keyof EventPayloads;

// Every event's name as a constant, so that no page spells one.
export const EVENTS = {
  detailBackfillProgress: "detail-backfill-progress",
  gdtCompanyRedirect: "gdt-company-redirect",
  ocrProgress: "ocr-progress",
  ragStream: "rag-stream",
  requireCaptcha: "require-captcha",
  researchProgress: "research-progress",
} as const satisfies Record<string, EventName>;

export type CommandName = keyof CommandArgs;

// Every command name, in the order of the table.
export const COMMAND_NAMES: readonly CommandName[] = [
  "health_check",
  "kiem_tra_internet",
  "lay_thong_bao_app",
  "report_frontend_crash",
  "ghi_audit_log",
  "kiem_tra_toan_ven_du_lieu",
  "lay_danh_sach_audit_log",
  "ai_query_hoa_don",
  "lay_chi_tiet_hoa_don",
  "lay_hoa_don",
  "lay_hoa_don_moi_nhat",
  "lay_hoa_don_phan_trang",
  "search_hoa_don",
  "ke_toan_bang_can_doi_tai_khoan_chi_tiet",
  "ke_toan_bang_ke_thue",
  "ke_toan_bao_cao_ket_qua_kinh_doanh",
  "ke_toan_bctc_xml",
  "ke_toan_can_doi_tai_khoan",
  "ke_toan_cloud_backup",
  "ke_toan_cloud_restore",
  "ke_toan_confirm_auto_journal",
  "ke_toan_cong_no",
  "ke_toan_delete_auto_journal_rule",
  "ke_toan_delete_chung_tu",
  "ke_toan_delete_doi_tuong",
  "ke_toan_delete_tai_khoan",
  "ke_toan_delete_tscd",
  "ke_toan_delete_vat_tu",
  "ke_toan_export_so_sach_csv",
  "ke_toan_get_chung_tu",
  "ke_toan_ket_chuyen",
  "ke_toan_khoa_so",
  "ke_toan_list_auto_journal_rules",
  "ke_toan_list_chung_tu",
  "ke_toan_list_doi_tuong",
  "ke_toan_list_khoa_so",
  "ke_toan_list_tai_khoan",
  "ke_toan_list_tscd",
  "ke_toan_list_vat_tu",
  "ke_toan_preview_auto_journal",
  "ke_toan_save_auto_journal_rule",
  "ke_toan_save_chung_tu",
  "ke_toan_seed_tai_khoan",
  "ke_toan_sinh_but_toan_tu_hoa_don",
  "ke_toan_so_cai",
  "ke_toan_so_nhat_ky",
  "ke_toan_tinh_khau_hao",
  "ke_toan_upsert_doi_tuong",
  "ke_toan_upsert_tai_khoan",
  "ke_toan_upsert_tscd",
  "ke_toan_upsert_vat_tu",
  "lay_danh_sach_cong_ty",
  "luu_cau_hinh",
  "xoa_cau_hinh",
  "bat_dau_backfill_chi_tiet",
  "dong_bo_gdt",
  "dong_bo_gdt_lan_dau",
  "dong_bo_gdt_ngam",
  "dong_bo_gdt_toan_bo",
  "dung_backfill_chi_tiet",
  "export_xml_hoa_don_gdt",
  "kiem_tra_ket_noi",
  "lay_chi_tiet_hoa_don_gdt",
  "lay_trang_thai_backfill_chi_tiet",
  "lay_trang_thai_dong_bo",
  "thue_dien_tu_dang_nhap",
  "thue_dien_tu_lay_captcha",
  "thue_dien_tu_lay_chi_tiet",
  "thue_dien_tu_lay_danh_sach",
  "thue_dien_tu_mo_file",
  "thue_dien_tu_tai_ho_so",
  "thue_dien_tu_tim_kiem",
  "ke_toan_bao_cao_tuoi_no",
  "ke_toan_check_xuat_am_kho",
  "ke_toan_doi_soat_ngan_hang",
  "ke_toan_import_sao_ke_ngan_hang",
  "ke_toan_kiem_tra_hoa_don_20tr",
  "ke_toan_list_giao_dich_ngan_hang",
  "ke_toan_sync_kho_tu_hoa_don_mua",
  "ke_toan_the_kho",
  "ke_toan_thu_xac_nhan_cong_no",
  "ke_toan_tinh_gia_xuat_kho_binh_quan",
  "export_excel",
  "export_excel_template",
  "thong_ke",
  "ceo_gui_daily_digest_zalo",
  "ceo_lay_du_lieu_radar",
  "ke_toan_chay_thanh_tra_thue_ao",
  "ke_toan_delete_token",
  "ke_toan_export_misa_bridge",
  "ke_toan_gui_canh_bao_zalo",
  "ke_toan_list_tokens",
  "ke_toan_save_token",
  "ke_toan_service_tax_dashboard",
  "service_hub_chay_batch_dong_bo_kho",
  "service_hub_chay_batch_hach_toan",
  "service_hub_gui_bao_cao_tien_do_zalo",
  "watchdog_gui_canh_bao_zalo",
  "watchdog_quet_trang_thai_hoa_don",
  "rag_ask",
  "rag_ask_stream",
  "rag_create_chat_session",
  "rag_daily_updates",
  "rag_delete_chat_session",
  "rag_delete_local_document",
  "rag_embed_ensure_model",
  "rag_embed_status",
  "rag_export_invoice_documents_excel",
  "rag_export_local_document_excel",
  "rag_extract_local_document_markdown",
  "rag_health",
  "rag_import_local_document",
  "rag_list_chat_messages",
  "rag_list_chat_sessions",
  "rag_list_indexed_documents",
  "rag_list_local_documents",
  "rag_ocr_costs",
  "rag_ocr_providers",
  "rag_ocr_toolchain_status",
  "rag_open_external_url",
  "rag_parse_local_invoice_xml",
  "rag_query",
  "rag_reindex_local_document",
  "rag_research_ask",
  "rag_resolve_citation_url",
  "rag_resolve_local_doc_path",
  "rag_set_active_company",
  "rag_sync_chat",
  "submit_portal_captcha",
  "dung_dong_bo_gdt",
];

// Commands that need the application's state (the database); the others answer even before start-up ends.
export const NEEDS_STATE: ReadonlySet<CommandName> = new Set<CommandName>([
  "health_check",
  "report_frontend_crash",
  "ghi_audit_log",
  "kiem_tra_toan_ven_du_lieu",
  "lay_danh_sach_audit_log",
  "ai_query_hoa_don",
  "lay_chi_tiet_hoa_don",
  "lay_hoa_don",
  "lay_hoa_don_moi_nhat",
  "lay_hoa_don_phan_trang",
  "search_hoa_don",
  "ke_toan_bang_can_doi_tai_khoan_chi_tiet",
  "ke_toan_bang_ke_thue",
  "ke_toan_bao_cao_ket_qua_kinh_doanh",
  "ke_toan_bctc_xml",
  "ke_toan_can_doi_tai_khoan",
  "ke_toan_cloud_backup",
  "ke_toan_cloud_restore",
  "ke_toan_confirm_auto_journal",
  "ke_toan_cong_no",
  "ke_toan_delete_auto_journal_rule",
  "ke_toan_delete_chung_tu",
  "ke_toan_delete_doi_tuong",
  "ke_toan_delete_tai_khoan",
  "ke_toan_delete_tscd",
  "ke_toan_delete_vat_tu",
  "ke_toan_export_so_sach_csv",
  "ke_toan_get_chung_tu",
  "ke_toan_ket_chuyen",
  "ke_toan_khoa_so",
  "ke_toan_list_auto_journal_rules",
  "ke_toan_list_chung_tu",
  "ke_toan_list_doi_tuong",
  "ke_toan_list_khoa_so",
  "ke_toan_list_tai_khoan",
  "ke_toan_list_tscd",
  "ke_toan_list_vat_tu",
  "ke_toan_preview_auto_journal",
  "ke_toan_save_auto_journal_rule",
  "ke_toan_save_chung_tu",
  "ke_toan_seed_tai_khoan",
  "ke_toan_sinh_but_toan_tu_hoa_don",
  "ke_toan_so_cai",
  "ke_toan_so_nhat_ky",
  "ke_toan_tinh_khau_hao",
  "ke_toan_upsert_doi_tuong",
  "ke_toan_upsert_tai_khoan",
  "ke_toan_upsert_tscd",
  "ke_toan_upsert_vat_tu",
  "lay_danh_sach_cong_ty",
  "luu_cau_hinh",
  "xoa_cau_hinh",
  "bat_dau_backfill_chi_tiet",
  "dong_bo_gdt",
  "dong_bo_gdt_lan_dau",
  "dong_bo_gdt_ngam",
  "dong_bo_gdt_toan_bo",
  "dung_backfill_chi_tiet",
  "export_xml_hoa_don_gdt",
  "kiem_tra_ket_noi",
  "lay_chi_tiet_hoa_don_gdt",
  "lay_trang_thai_backfill_chi_tiet",
  "lay_trang_thai_dong_bo",
  "thue_dien_tu_dang_nhap",
  "thue_dien_tu_lay_chi_tiet",
  "thue_dien_tu_lay_danh_sach",
  "thue_dien_tu_tai_ho_so",
  "thue_dien_tu_tim_kiem",
  "ke_toan_bao_cao_tuoi_no",
  "ke_toan_check_xuat_am_kho",
  "ke_toan_doi_soat_ngan_hang",
  "ke_toan_import_sao_ke_ngan_hang",
  "ke_toan_kiem_tra_hoa_don_20tr",
  "ke_toan_list_giao_dich_ngan_hang",
  "ke_toan_sync_kho_tu_hoa_don_mua",
  "ke_toan_the_kho",
  "ke_toan_thu_xac_nhan_cong_no",
  "ke_toan_tinh_gia_xuat_kho_binh_quan",
  "export_excel",
  "export_excel_template",
  "thong_ke",
  "ceo_gui_daily_digest_zalo",
  "ceo_lay_du_lieu_radar",
  "ke_toan_chay_thanh_tra_thue_ao",
  "ke_toan_delete_token",
  "ke_toan_export_misa_bridge",
  "ke_toan_list_tokens",
  "ke_toan_save_token",
  "ke_toan_service_tax_dashboard",
  "service_hub_chay_batch_dong_bo_kho",
  "service_hub_chay_batch_hach_toan",
  "watchdog_quet_trang_thai_hoa_don",
  "rag_ask",
  "rag_ask_stream",
  "rag_create_chat_session",
  "rag_delete_chat_session",
  "rag_delete_local_document",
  "rag_embed_ensure_model",
  "rag_embed_status",
  "rag_export_invoice_documents_excel",
  "rag_export_local_document_excel",
  "rag_extract_local_document_markdown",
  "rag_import_local_document",
  "rag_list_chat_messages",
  "rag_list_chat_sessions",
  "rag_list_local_documents",
  "rag_parse_local_invoice_xml",
  "rag_query",
  "rag_reindex_local_document",
  "rag_research_ask",
  "rag_resolve_local_doc_path",
  "rag_set_active_company",
  "rag_sync_chat",
  "submit_portal_captcha",
  "dung_dong_bo_gdt",
]);
