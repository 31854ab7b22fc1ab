#!/usr/bin/env bash
# Renames the record and helper types whose Vietnamese names we coined ourselves to their English names, as the naming
# rule of docs/ARCHITECTURE.md asks: a whole-word replacement over src/, tests/, bench/ and frontend/src/. Safe to run
# again and on a tree with new uses of the old names: a name already renamed is not found again, and only whole
# words change (`SoCai` in `ke_toan_so_cai` or `kSoCaiRows` stays). Several of these names reach the front end's
# command map, so the map is written again afterwards when a build folder exists (else run
# scripts/gen-command-map.sh).
#
#   scripts/rename-coined-names.sh            rename, then regenerate the command map when build/ exists
#   scripts/rename-coined-names.sh --check    list the files that still use an old name; fails when there are any
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# old → new, one pair a line.
renames=(
  "BangKeThue VatListing"
  "DongBangKeThue VatListingRow"
  "BctcXml TaxFilingXml"
  "CanDoiTaiKhoan TurnoverTrialBalance"
  "DongCanDoiPhatSinh TurnoverTrialBalanceRow"
  "CongNo PartnerBalances"
  "SoCai AccountLedger"
  "DongSoCai LedgerRow"
  "SoNhatKy GeneralJournal"
  "DongThuXacNhanCongNo DebtLetterInvoice"
  "GiaoDichDoiSoat ReconciliationTransaction"
  "HoaDonDoiSoat ReconciliationInvoice"
  "HoaDonMuaLon LargePurchase"
  "ThanhToanNganHang BankPayment"
  "HoaDonKhongDocDuoc UnreadableInvoice"
  "KetQuaChayDongBo SyncRunResult"
  "KetQuaDongBoGdt PortalSyncResult"
  "KetQuaImportSaoKe StatementImportResult"
  "KetQuaKiemTraKetNoi LoginTestResult"
  "KetQuaTimKiemHoSo DossierSearchResult"
  "KetQuaXuatMisa MisaExportResult"
  "PhieuKho StockNote"
  "ChiTietPhieuKho StockNoteItem"
  "ChiTietHoaDonGdt PortalInvoiceDetail"
)

folders=(src tests bench frontend/src)
old_words=()
script=()
for pair in "${renames[@]}"; do
  read -r old new <<<"$pair"
  old_words+=("$old")
  script+=(-e "s/\\b${old}\\b/${new}/g")
done
pattern="\\b($(IFS='|'; echo "${old_words[*]}"))\\b"

# The source files that hold an old name as a whole word (generated and installed trees left out).
files() {
  grep -rlE --exclude-dir=node_modules --exclude-dir=dist "$pattern" "${folders[@]}" 2>/dev/null || true
}

if [ "${1:-}" = "--check" ]; then
  left=$(files)
  if [ -n "$left" ]; then
    echo "[rename] old names still used in:" >&2
    echo "$left" >&2
    exit 1
  fi
  echo "[rename] no old name left"
  exit 0
fi

for pair in "${renames[@]}"; do
  read -r old new <<<"$pair"
  echo "[rename] $old → $new"
done
changed=$(files)
if [ -n "$changed" ]; then
  # One pass per file; sed applies the pairs in order, and no new name contains an old one as a whole word.
  echo "$changed" | while IFS= read -r f; do sed -i "${script[@]}" "$f"; done
  echo "[rename] $(echo "$changed" | wc -l) files changed"
  # A longer name may push a line past the limit: only the lines that differ from HEAD in those files are
  # formatted again.
  cpp=$(echo "$changed" | grep -E '\.(cpp|h)$' || true)
  if [ -n "$cpp" ] && command -v git-clang-format >/dev/null; then
    # shellcheck disable=SC2086
    git clang-format -q -f --extensions cpp,h -- $cpp >/dev/null || true
  fi
else
  echo "[rename] nothing to rename"
fi

if [ -f "$root/build/build.ninja" ]; then
  "$root/scripts/gen-command-map.sh"
else
  echo "[rename] no build/ here: run scripts/gen-command-map.sh after building"
fi
